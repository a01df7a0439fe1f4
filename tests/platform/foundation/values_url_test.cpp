#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/foundation/URL.h"

namespace ns {
namespace {

std::string resolved(const Ref<URL>& base, const char* reference) {
    Ref<URL> url = URL::make(reference, base);
    return url ? url->absoluteString()->utf8() : "<nil>";
}

// RFC 3986 section 5.4 against its base "http://a/b/c/d;p?q".
TEST(URLResolution, NormalExamples) {
    auto base = URL::make("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> examples[] = {
        {"g:h", "g:h"},           {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},           {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},    {"./", "http://a/b/c/"},        {"..", "http://a/b/"},
        {"../", "http://a/b/"},    {"../g", "http://a/b/g"},       {"../..", "http://a/"},
        {"../../", "http://a/"},   {"../../g", "http://a/g"},
    };
    for (auto [reference, expected] : examples) EXPECT_EQ(resolved(base, reference), expected) << reference;
}

TEST(URLResolution, AbnormalExamples) {
    auto base = URL::make("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> examples[] = {
        {"../../../g", "http://a/g"},      {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},           {"g.", "http://a/b/c/g."},       {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},       {"..g", "http://a/b/c/..g"},     {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},      {"g/./h", "http://a/b/c/g/h"},   {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (auto [reference, expected] : examples) EXPECT_EQ(resolved(base, reference), expected) << reference;
}

TEST(URLResolution, RelativeURLsKeepTheirBase) {
    auto base = URL::make("https://api.example.com/v1/");
    auto url = URL::make("login/dologin?x=1", base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->relativeString()->utf8(), "login/dologin?x=1");
    EXPECT_EQ(url->baseURL(), base);
    EXPECT_EQ(url->absoluteString()->utf8(), "https://api.example.com/v1/login/dologin?x=1");
    EXPECT_EQ(url->description(), "login/dologin?x=1 -- https://api.example.com/v1/");
    EXPECT_EQ(url->host()->utf8(), "api.example.com");
    EXPECT_EQ(url->path()->utf8(), "/v1/login/dologin");
    EXPECT_TRUE(url->absoluteURL()->isEqual(URL::make("https://api.example.com/v1/login/dologin?x=1")));
    EXPECT_FALSE(url->isEqual(URL::make("https://api.example.com/v1/login/dologin?x=1")));
}

TEST(URLResolution, AnAbsoluteURLFromAResolvedOneMatchesTheTextParsedAfresh) {
    auto base = URL::make("https://u:p@api.example.com:8443/v1/a/b?q=1#f");
    ASSERT_TRUE(base);
    for (const char* reference : {"c/d?x=%41", "../up#frag", "//other.example/x", "?only", "#only", "", "/root/",
                                  "http://elsewhere:81/p?q", "./", "g;x?y#s"}) {
        auto url = URL::make(reference, base);
        ASSERT_TRUE(url) << reference;
        auto absolute = url->absoluteURL();
        auto parsed = URL::make(url->absoluteString()->utf8());
        ASSERT_TRUE(parsed) << reference;
        EXPECT_TRUE(absolute->isEqual(parsed)) << reference;
        EXPECT_FALSE(absolute->baseURL()) << reference;
        EXPECT_EQ(absolute->description(), parsed->description()) << reference;
        for (auto part : {&URL::scheme, &URL::user, &URL::password, &URL::host, &URL::path, &URL::query, &URL::fragment}) {
            auto a = (absolute.get()->*part)(), b = (parsed.get()->*part)();
            EXPECT_EQ(a ? a->utf8() : "<nil>", b ? b->utf8() : "<nil>") << reference;
        }
        auto port = absolute->port(), parsedPort = parsed->port();
        EXPECT_EQ(port ? port->longLongValue() : -1, parsedPort ? parsedPort->longLongValue() : -1) << reference;
    }
}

TEST(URLParsing, Components) {
    auto url = URL::make("https://us%20er:p%40ss@Example.com:8443/a/b%20c/file.tar.gz/?q=1&r=%2F#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme()->utf8(), "https");
    EXPECT_EQ(url->user()->utf8(), "us er");
    EXPECT_EQ(url->password()->utf8(), "p@ss");
    EXPECT_EQ(url->host()->utf8(), "Example.com");
    EXPECT_EQ(url->port()->longLongValue(), 8443);
    EXPECT_EQ(url->path()->utf8(), "/a/b c/file.tar.gz");
    EXPECT_EQ(url->query()->utf8(), "q=1&r=%2F");
    EXPECT_EQ(url->fragment()->utf8(), "frag");
    EXPECT_EQ(url->lastPathComponent()->utf8(), "file.tar.gz");
    EXPECT_EQ(url->pathExtension()->utf8(), "gz");
    EXPECT_TRUE(url->hasDirectoryPath());

    auto bare = URL::make("http://example.com");
    EXPECT_EQ(bare->path()->utf8(), "");
    EXPECT_EQ(bare->port(), nullptr);
    EXPECT_EQ(bare->query(), nullptr);
    EXPECT_EQ(bare->user(), nullptr);
    EXPECT_EQ(URL::make("http://example.com/")->lastPathComponent()->utf8(), "/");
    EXPECT_EQ(URL::make("http://[::1]:8080/x")->host()->utf8(), "::1");
    EXPECT_EQ(URL::make("mailto:someone@example.com")->path(), nullptr);
    EXPECT_EQ(URL::make("ToviraQuiPayScheme42://safepay/?result=ok")->host()->utf8(), "safepay");
}

TEST(URLParsing, RefusesWhatThePlatformRefuses) {
    for (const char* bad : {"", "http://a b.com/", "http://example.com/中文", "http://h/%zz", "http://h/%4",
                            "http://h/a#b#c", "http://h/{x}", "http://h/a|b", "http://h:80a/", "http://[::1/"}) {
        EXPECT_EQ(URL::make(bad), nullptr) << bad;
    }
    for (const char* good : {"http://h/a%20b", "http://h/?a[]=1", "relative/path", "zuroBox://giftKey", "http://h:/"}) {
        EXPECT_NE(URL::make(good), nullptr) << good;
    }
    EXPECT_EQ(URL::make("http://h/a b", URL::make("http://h/")), nullptr);
}

TEST(URLPaths, AppendingComponents) {
    auto url = URL::make("http://h/base?x=1#f");
    EXPECT_EQ(url->URLByAppendingPathComponent("a b")->absoluteString()->utf8(), "http://h/base/a%20b?x=1#f");
    EXPECT_EQ(URL::make("http://h")->URLByAppendingPathComponent("x")->absoluteString()->utf8(), "http://h/x");
    EXPECT_EQ(URL::make("http://h/dir/")->URLByAppendingPathComponent("x", true)->absoluteString()->utf8(),
              "http://h/dir/x/");
}

TEST(URLPaths, FileURLs) {
    auto file = URL::fileURLWithPath("/tmp/a b/c.txt", false);
    EXPECT_EQ(file->absoluteString()->utf8(), "file:///tmp/a%20b/c.txt");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path()->utf8(), "/tmp/a b/c.txt");
    EXPECT_EQ(file->host(), nullptr);
    EXPECT_FALSE(URL::make("https://h/")->isFileURL());

    auto dir = std::filesystem::temp_directory_path();
    auto asDirectory = URL::fileURLWithPath(dir.string());
    EXPECT_TRUE(asDirectory->hasDirectoryPath()) << asDirectory->absoluteString()->utf8();
    EXPECT_TRUE(URL::fileURLWithPath("relative.txt")->path()->hasPrefix("/"));
}

TEST(URLIdentity, EqualityHashAndRegistration) {
    auto a = URL::make("http://h/x");
    auto b = URL::make("http://h/x");
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(URL::make("http://h/X")));
    EXPECT_EQ(a->copy(), a);
    EXPECT_EQ(a->className(), "NSURL");
}

}  // namespace
}  // namespace ns
