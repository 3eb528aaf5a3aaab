// The paint tests lay out text with the font substitutions the programs install at start.
#include "board_paint/fonts.h"

#include <gtest/gtest.h>

namespace {

class FontSubstitutions : public ::testing::Environment
{
public:
    void SetUp() override { qlkb::paint::installFontSubstitutions(); }
};

[[maybe_unused]] ::testing::Environment *const g_fontSubstitutions =
    ::testing::AddGlobalTestEnvironment(new FontSubstitutions);

} // namespace
