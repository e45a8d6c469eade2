// Checks shared by the decoder tests: the outcome, the bytes written, and
// that nothing outside the output and the probability area changed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "decode_harness.h"

// The marker must be the value the run was made with, otherwise the first byte left unwritten
// counts as written.
inline void expect_decoded(const decode_run& run, lzma_outcome outcome,
                           const std::vector<uint8_t>& written, uint8_t marker = output_marker)
{
  EXPECT_EQ(run.outcome, outcome) << (outcome == lzma_success ? "expected success"
                                                              : "expected data error");
  // This stops the function when more bytes are expected than the buffer holds, since the loop
  // below indexes run.output up to written.size().
  ASSERT_LE(written.size(), run.output.size());
  size_t first_difference = 0;
  while (first_difference < written.size() && run.output[first_difference] == written[first_difference])
    ++first_difference;
  EXPECT_EQ(first_difference, written.size()) << "output differs at byte " << first_difference;
  // The search goes on where the expected bytes end. With 3 expected in an output of 10, bytes 3
  // to 9 must still hold the marker.
  size_t untouched = written.size();
  while (untouched < run.output.size() && run.output[untouched] == marker)
    ++untouched;
  EXPECT_EQ(untouched, run.output.size())
      << "byte " << untouched << " after the " << written.size() << " expected ones was written";
  EXPECT_TRUE(run.output_guard_intact) << "written past the output size";
  EXPECT_TRUE(run.probability_guard_intact) << "written outside the probability area";
  EXPECT_TRUE(run.probabilities_valid) << "probability area not wholly initialised";
}
