# Entry point: wraps the CMake build in build/ (host tools and tests, with the
# MIPS target build in build/target and the fuzzers in build/fuzz).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build check demo image boot bench fuzz clean

all: build

deps:
	@scripts/deps.sh

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds everything and runs every test.
check: deps
	@$(MAKE) --no-print-directory build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds the image around the bundled demo kernel and boots it in the board simulator.
demo: deps
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) --target demo

# make image KERNEL=path [OUT=dir] | make image PAYLOAD=stream.lzma [OUT=dir]
OUT ?= out
image: build
	@mkdir -p $(OUT)
	@$(BUILD)/image/mkimage $(if $(KERNEL),--kernel $(KERNEL)) $(if $(PAYLOAD),--payload $(PAYLOAD)) \
	    --bin $(OUT)/loader.bin --elf $(OUT)/loader.elf

# make boot IMAGE=path: boots an image (ELF or flat) in the board simulator.
boot: build
	@$(BUILD)/sim/boardsim $(IMAGE)

bench: deps
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) --target bench

# make fuzz [FUZZ_SECONDS=n]: runs the decoder fuzzer for as long as asked.
FUZZ_SECONDS ?= 600
fuzz: deps
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) --target fuzz_build
	@mkdir -p $(BUILD)/fuzz/corpus
	@$(BUILD)/fuzz/lzma_decode_fuzz -max_total_time=$(FUZZ_SECONDS) $(BUILD)/fuzz/corpus $(BUILD)/fuzz/seeds

clean:
	rm -rf $(BUILD)
