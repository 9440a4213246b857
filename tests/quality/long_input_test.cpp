// Long articles must not change what the patterns find: a match at the very end of a long
// text counts as much as one near the start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/time.h"
#include "quality/quality.h"

namespace quality {
namespace {

std::string long_text(std::size_t bytes) {
  static const char* kWords[] = {"fiets ", "rijdt ", "soepel ",  "langs ", "kanaal ",
                                 "water ", "groen ", "weiland ", "molen ", "zonder "};
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) s += kWords[(i * 7 + i / 3) % 10];
  return s;
}

TEST(LongInput, SignalsAtTheEndOfAOneMegabyteParagraph) {
  using namespace std::chrono;
  platform::time::set_clock(
      std::make_shared<platform::time::FixedClock>(sys_days{year{2026} / June / 1}));
  const std::string body = long_text(1 << 20);
  PostInput base;
  base.content = "<p>" + body + "</p>";
  json before = eeat_check(base).details;

  PostInput end = base;
  end.content = "<p>" + body + " volgens de Bond uit onderzoek van google in 2025 en nu</p>";
  json after = eeat_check(end).details;
  platform::time::set_clock(nullptr);

  // Research (expertise +6); attribution and evidence (+8), an organisation (+4) and the
  // markers "onderzoek" and "google" (+5); a current year (+6).
  EXPECT_EQ(
      after.at("expertise").at("score").get<int>() - before.at("expertise").at("score").get<int>(),
      6);
  EXPECT_EQ(after.at("authoritativeness").at("score").get<int>() -
                before.at("authoritativeness").at("score").get<int>(),
            8 + 4 + 5);
  EXPECT_EQ(after.at("trustworthiness").at("score").get<int>() -
                before.at("trustworthiness").at("score").get<int>(),
            6);

  ToneSettings tone;
  tone.tone_descriptors = {"friendly"};
  std::string friendly = "<p>" + body + " je je je je</p>";
  EXPECT_EQ(tone_check(friendly, tone).details.at("tone_alignment").at("alignment_ratio"), 0.5);
}

}  // namespace
}  // namespace quality
