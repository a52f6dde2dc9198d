/*
 * Checks the content policy sent with the page and with the d2 worker, and the insertion of the
 * style nonce into HTML, by searching the returned strings.
 */
#include <gtest/gtest.h>

#include "shell/serve/files.h"

namespace plumeo::serve {
namespace {

TEST(PagePolicy, ThePageMayRunNothingButItsOwnFiles) {
  const std::string page = page_policy("/ui/index.html", "abc123");
  // The semicolon is part of several of these pieces, so an extra source after 'self' would break
  // the match.
  for (const char* part : {"default-src 'none'", "script-src 'self';", "style-src 'self' 'nonce-abc123';",
                           "img-src 'self' data: blob:;", "connect-src 'self';", "frame-ancestors 'none'"})
    EXPECT_NE(page.find(part), std::string::npos) << part << " in " << page;
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos) << page;
  // "http" also matches https, so either scheme in the policy fails the test.
  EXPECT_EQ(page.find("http"), std::string::npos) << "no outside origin: " << page;

  // Only d2's worker, which has no page and no network, may compile code.
  const std::string worker = page_policy("/ui/d2-worker.js", "");
  EXPECT_NE(worker.find("'unsafe-eval' 'wasm-unsafe-eval'"), std::string::npos) << worker;
  EXPECT_NE(worker.find("default-src 'none'"), std::string::npos) << worker;
  EXPECT_EQ(worker.find("connect-src"), std::string::npos) << worker;
}

// Placeholders in an attribute and in text are both replaced; text without one comes back
// unchanged.
TEST(PagePolicy, TheNonceTakesEveryPlaceholder) {
  const std::string html = "<meta content=\"__PLUMEO_STYLE_NONCE__\"><i>__PLUMEO_STYLE_NONCE__</i>";
  EXPECT_EQ(with_style_nonce(html, "n0"), "<meta content=\"n0\"><i>n0</i>");
  EXPECT_EQ(with_style_nonce("no placeholder", "n0"), "no placeholder");
}

}  // namespace
}  // namespace plumeo::serve
