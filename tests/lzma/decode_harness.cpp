/*
 * Lays out marked buffers around one decoder call and inspects the markers afterwards. decode
 * copies the input, fills the output and probability areas with their markers, calls the decoder
 * and reports what it touched. run does the same and also copies the output, which the next call
 * would overwrite. The buffers only ever grow, so every check works from this call's sizes and not
 * from the vectors' ends.
 */
#include "decode_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "start/memory_map.h"

namespace {
constexpr size_t guard_bytes = 64;
constexpr size_t guard_words = 16;

// The marker checks run on every fuzz input over the whole probability
// area; they are the harness's own reads of its own buffers, so they go
// uninstrumented.
__attribute__((no_sanitize("address", "undefined"))) bool all_words_equal(const uint32_t* words, size_t count, uint32_t value)
{
  for (size_t i = 0; i < count; ++i)
    if (words[i] != value)
      return false;
  return true;
}

__attribute__((no_sanitize("address", "undefined"))) bool all_words_valid(const uint32_t* words, size_t count)
{
  uint32_t invalid = 0;  // no early exit: the loop vectorises
  // One unsigned comparison covers both ends of the range: 30 - 31 wraps to 4294967295 and 2018 -
  // 31 is 1987, both above 1986.
  for (size_t i = 0; i < count; ++i)
    invalid |= words[i] - 31 > 2017 - 31;
  return invalid == 0;
}
}  // namespace

decode_check decode_harness::decode(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                                    size_t count, uint32_t output_size, uint8_t marker)
{
  std::unique_ptr<uint8_t[]> input(new uint8_t[count ? count : 1]);
  if (count)
    std::memcpy(input.get(), data, count);

  // Widened before adding, as an output size close to 4 GiB would wrap in 32 bits.
  const size_t output_total = size_t(output_size) + guard_bytes;
  if (output_.size() < output_total)
    output_.resize(output_total);
  std::memset(output_.data(), marker, output_total);

  const size_t words = PROBABILITY_WORDS(lc + lp);
  const size_t area_total = words + 2 * guard_words;
  if (area_.size() < area_total)
    area_.resize(area_total);
  static_assert(probability_marker == 0x5A5A5A5Au, "a marker of four equal bytes fills with memset");
  // The marker also lies outside 31..2017, so a probability word that the decoder never sets fails
  // the validity check.
  std::memset(area_.data(), 0x5A, area_total * sizeof(uint32_t));

  decode_check check;
  // The decoder's area starts after the leading guard, so writes just below it are caught as well.
  check.outcome = decoder_(area_.data() + guard_words, lc, lp, pb, input.get(),
                           static_cast<uint32_t>(count), output_.data(), output_size);

  check.output_guard_intact =
      std::all_of(output_.begin() + output_size, output_.begin() + output_total,
                  [marker](uint8_t b) { return b == marker; });
  const uint32_t* const area = area_.data();
  check.probability_guard_intact = all_words_equal(area, guard_words, probability_marker) &&
                                   all_words_equal(area + guard_words + words, guard_words, probability_marker);
  check.probabilities_valid = all_words_valid(area + guard_words, words);
  return check;
}

decode_run decode_harness::run(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                               size_t count, uint32_t output_size, uint8_t marker)
{
  decode_run run;
  static_cast<decode_check&>(run) = decode(lc, lp, pb, data, count, output_size, marker);
  run.output.assign(output_.begin(), output_.begin() + output_size);
  return run;
}
