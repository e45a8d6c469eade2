/* memcpy and memset for the LzmaDec benchmark program only: the reference
 * decoder calls them; the loader itself never does. */
#include <stddef.h>

void* memcpy(void* to, const void* from, size_t count)
{
  unsigned char* d = to;
  const unsigned char* s = from;
  while (count-- != 0)
    *d++ = *s++;
  return to;
}

void* memset(void* to, int value, size_t count)
{
  unsigned char* d = to;
  while (count-- != 0)
    *d++ = (unsigned char)value;
  return to;
}
