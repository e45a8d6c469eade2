/*
 * Judges lzma_decode against LzmaDec on the same input and returns a description of the first
 * disagreement, or an empty string. One kind of disagreement is excused: when the sign-rule build
 * matches LzmaDec on that input and reports that a direct bit differed. Each check overwrites the
 * stored verdict and results of the one before.
 */
#include "differential_oracle.h"

#include <cstring>

#include "sign_rule_decoder.h"

namespace {

std::string memory_problem(const char* who, const decode_check& c)
{
  if (!c.output_guard_intact)
    return std::string(who) + " wrote past the output size";
  if (!c.probability_guard_intact)
    return std::string(who) + " wrote outside the probability area";
  if (!c.probabilities_valid)
    return std::string(who) + " left a probability word out of 31..2017";
  return {};
}

const char* verdict(bool success) { return success ? "success" : "data error"; }

// The first offset in [0, count) where a and b differ, or count.
size_t first_difference(const uint8_t* a, const uint8_t* b, size_t count)
{
  if (std::memcmp(a, b, count) == 0)
    return count;
  // Needs no bound, because memcmp has already shown that some byte differs.
  size_t i = 0;
  while (a[i] == b[i])
    ++i;
  return i;
}

}  // namespace

differential_oracle::differential_oracle() : loader_(lzma_decode), sign_rule_(lzma_decode_sign_rule) {}

// What does not hold between a decoder's run and LzmaDec's, or "".
std::string differential_oracle::against_reference(const char* who, const decode_harness& harness,
                                                   const decode_check& c, uint32_t output_size) const
{
  // Stray writes are reported first, whatever the decoders say about the data.
  const std::string problem = memory_problem(who, c);
  if (!problem.empty())
    return problem;
  const bool success = c.outcome == lzma_success;
  if (success != reference_verdict_.success)
    return std::string(who) + " says " + verdict(success) + ", LzmaDec " + verdict(reference_verdict_.success);
  // Both refused the input, and the bytes written before an error are not compared.
  if (!success)
    return {};
  const size_t produced = reference_verdict_.produced;
  // Keeps the comparison below inside the harness's output.
  if (produced > output_size)
    return "LzmaDec produced more than the output size";
  const size_t same = first_difference(harness.output(), reference_.output(), produced);
  if (same != produced)
    return std::string(who) + " and LzmaDec differ at byte " + std::to_string(same);
  // The rest must still hold the marker. With an output size of 10 and 7 bytes produced, bytes 0
  // to 6 are compared and 7 to 9 must be untouched. This relies on decode having been called with
  // its default marker.
  for (size_t i = produced; i < output_size; ++i)
    if (harness.output()[i] != output_marker)
      return std::string(who) + " wrote byte " + std::to_string(i) + " past the " + std::to_string(produced) +
             " that LzmaDec produced";
  return {};
}

std::string differential_oracle::check(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                                       size_t count, uint32_t output_size)
{
  loader_check_ = loader_.decode(lc, lp, pb, data, count, output_size);
  // Must run before against_reference, which reads the verdict stored here.
  reference_verdict_ = reference_.run(lc, lp, pb, data, count, output_size);
  direct_bit_differed_ = false;
  std::string problem = against_reference("lzma_decode", loader_, loader_check_, output_size);
  // A memory problem is returned at once, since no dispute over a direct bit can excuse it.
  if (problem.empty() || !memory_problem("lzma_decode", loader_check_).empty())
    return problem;

  // The flag lives outside this object and keeps its value between runs, so it is cleared just
  // before the decode and read right after it.
  sign_rule_direct_bit_differed = false;
  const decode_check sign_rule = sign_rule_.decode(lc, lp, pb, data, count, output_size);
  direct_bit_differed_ = sign_rule_direct_bit_differed;
  const std::string sign_rule_problem = against_reference("the sign-rule build", sign_rule_, sign_rule, output_size);
  if (!sign_rule_problem.empty())
    return sign_rule_problem;
  // Agreement of the sign-rule build is not enough: without a differing direct bit, the original
  // problem stands.
  return direct_bit_differed_ ? std::string() : problem + ", and no direct bit is in dispute";
}
