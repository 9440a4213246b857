#pragma once
// Article HTML of the shapes the sanitiser must keep whole (valid and plausibly sloppy articles at
// real sizes) and of shapes that make a parser re-create or rescan elements far beyond their
// size, for the sanitiser's tests and the saves through update_article.
#include <string>
#include <vector>

namespace testsupport {

struct ArticleShape {
  std::string name;
  std::string html;
};

// Each comes back from the sanitiser byte for byte.
std::vector<ArticleShape> valid_article_shapes();

// Each is stored or refused as a whole; none is ever kept as escaped text.
std::vector<ArticleShape> hostile_article_shapes();

}  // namespace testsupport
