// One input through the loader's lzma_decode and LzmaDec 9.22. What must
// hold:
//  - lzma_decode writes nothing outside its output and probability area and
//    leaves no probability word uninitialised;
//  - both agree on the verdict and, on success, on every byte: the bytes
//    LzmaDec produced, the rest of the output left untouched.
// The one exception is a stream in which a direct bit comes out otherwise
// under LzmaDec's rule than under the loader's (see range_decoder.h). When
// the two disagree, the input goes through the loader's decoder built with
// LzmaDec's rule too: that build must agree with LzmaDec as above, and the
// loader's own build may differ from it only if such a bit occurred.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "decode_harness.h"
#include "lzmadec_reference.h"

class differential_oracle {
 public:
  differential_oracle();

  // An empty string when everything holds, else what does not.
  std::string check(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data, size_t count,
                    uint32_t output_size);

  // Of the last check.
  lzma_outcome loader_outcome() const { return loader_check_.outcome; }
  const uint8_t* loader_output() const { return loader_.output(); }
  lzmadec_verdict reference() const { return reference_verdict_; }
  const uint8_t* reference_output() const { return reference_.output(); }
  bool direct_bit_differed() const { return direct_bit_differed_; }

 private:
  std::string against_reference(const char* who, const decode_harness& harness, const decode_check& c,
                                uint32_t output_size) const;

  decode_harness loader_;
  decode_harness sign_rule_;
  lzmadec_reference reference_;
  decode_check loader_check_{};
  lzmadec_verdict reference_verdict_{};
  bool direct_bit_differed_ = false;
};
