# Cross toolchain for the loader: big-endian MIPS32r2, freestanding, no library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_ASM_COMPILER mips-linux-gnu-gcc)
set(CMAKE_AR mips-linux-gnu-ar)
set(CMAKE_RANLIB mips-linux-gnu-ranlib)
set(CMAKE_OBJCOPY mips-linux-gnu-objcopy)
set(CMAKE_NM mips-linux-gnu-nm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No hidden calls: no memcpy/memset from loop idioms, no libgcc helpers, no
# division-by-zero traps, no jump tables in read-only data, no small-data GP.
set(TAVILEN_TARGET_FLAGS
  "-EB -march=mips32r2 -mtune=24kc -msoft-float -mno-abicalls -fno-pic -G0 \
-ffreestanding -fno-builtin -nostdlib -fno-common -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-tree-loop-distribute-patterns -mno-check-zero-division -mno-gpopt \
-fno-jump-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${TAVILEN_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TAVILEN_TARGET_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${TAVILEN_TARGET_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-EB -nostdlib -nostartfiles -static -Wl,--fatal-warnings")
