// The text of the mark Windows reads on downloaded files.

#include "webapp/mark_of_the_web.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkOfTheWebTest, NamesTheInternetZoneThePageAndTheFile) {
    const struct {
        const char* name;
        const char* referrer;
        const char* source;
        const char* referrerLine;
        const char* hostLine;
    } cases[] = {
        {"plain", "https://varno.app/app", "https://varno.app/files/report.pdf", "https://varno.app/app",
         "https://varno.app/files/report.pdf"},
        {"credentials and fragment are left out", "https://user:secret@varno.app/app#tasks",
         "https://varno.app/f.pdf?sig=1#x", "https://varno.app/app", "https://varno.app/f.pdf?sig=1"},
        {"a generated file", "http://127.0.0.1:8787/app", "blob:http://127.0.0.1:8787/5d1c", "http://127.0.0.1:8787/app",
         "about:internet"},
        {"no page, a data address", "", "data:text/plain,hi", "about:internet", "about:internet"},
        {"line breaks stay encoded", "https://varno.app/a%0D%0AZoneId=0", "https://varno.app/b\r\nZoneId=0",
         "https://varno.app/a%0D%0AZoneId=0", "https://varno.app/b%0D%0AZoneId=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text =
            MarkOfTheWeb::zoneIdentifier(QUrl(QString::fromUtf8(c.referrer)), QUrl(QString::fromUtf8(c.source)));
        EXPECT_EQ(text, QByteArray("[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=") + c.referrerLine + "\r\nHostUrl=" +
                            c.hostLine + "\r\n");
        EXPECT_EQ(text.count("\r\n"), 4);
    }
}

} // namespace
