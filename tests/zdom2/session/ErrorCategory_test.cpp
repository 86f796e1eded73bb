/*
 * Checks the mapping from codes to messages, and that error codes and Error records all refer to
 * the one category object.
 */
#include "zdom2/session/ErrorCategory.h"

#include <gtest/gtest.h>

#include <climits>

namespace zdom2 {
namespace error_category_test {

TEST(ErrorCategoryTest, NameAndMessages)
{
    EXPECT_STREQ(GetErrorCategory().name(), "zdom2");
    struct Case {
        int code;
        const char* message;
    };
    // Besides the codes with their own text, this takes values just past them, a negative one and
    // both ends of int, which must all reach the fallback message.
    const Case cases[] = {
        {0, "Success"},        {1, "General error"}, {2, "Xml load error"}, {3, "Xml save error"},
        {4, "Commit error"},   {5, "Unkown error"},  {7, "Unkown error"},   {-1, "Unkown error"},
        {INT_MIN, "Unkown error"}, {INT_MAX, "Unkown error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetErrorCategory().message(c.code), c.message) << c.code;
        EXPECT_EQ(MakeErrorCode(c.code).message(), c.message);
    }
    const std::error_code ec = MakeErrorCode(3);
    EXPECT_EQ(ec.value(), 3);
    // Standard error categories compare by address, so the same object is required, not merely the
    // same name.
    EXPECT_EQ(&ec.category(), &GetErrorCategory());
    EXPECT_STREQ(ec.category().name(), "zdom2");
}

TEST(ErrorCategoryTest, ErrorRecords)
{
    const Error ok(0);
    EXPECT_EQ(ok.code, 0);
    EXPECT_TRUE(ok.message.empty());
    EXPECT_EQ(ok.category, &GetErrorCategory());
    const Error failed(Error::kXmlLoadError, "XML parse error: 13");
    EXPECT_EQ(failed.code, 2);
    EXPECT_EQ(failed.message, "XML parse error: 13");
    EXPECT_EQ(failed.category, ok.category);
    // This code has no message of its own and gets the fallback.
    EXPECT_EQ(Error(Error::kSyncError).category->message(Error::kSyncError), "Unkown error");
}

}  // namespace error_category_test
} // namespace zdom2
