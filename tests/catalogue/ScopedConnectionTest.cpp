// A connection of one's own for one piece of work: without a transaction each row reaches
// other readers at once; with one the rows reach them together when the connection goes out
// of scope. Another reader is the sqlite3 program on the catalogue file.
#include "catalogue/CScopedConnection.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScopedConnectionTest : public CatalogTest
{
protected:
    // How many virtual folders of that name the sqlite3 program sees.
    std::string Seen(const std::string& name)
    {
        std::string out = RunSqlite3(DbPath(), "select count(*) from vfolder where foldername='" + name + "';\n");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
};

TEST_F(ScopedConnectionTest, RowsReachOtherReadersAtOnceOrTogetherAtTheEndOfTheTransaction)
{
    struct Case {
        bool transaction;
        const char* name;
        const char* seenWhileOpen;   // after two rows, before the scope ends
    };
    const Case cases[] = {{false, "plain", "2"}, {true, "together", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CScopedConnection connection(catalog.get(), c.transaction);
            ASSERT_NE(nullptr, connection.get());
            ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject(c.name)));
            ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject(c.name)));
            EXPECT_EQ(c.seenWhileOpen, Seen(c.name));
        }
        EXPECT_EQ("2", Seen(c.name));
    }
}

TEST_F(ScopedConnectionTest, WithoutACatalogueThereIsNoConnection)
{
    for (bool transaction : {false, true}) {
        CScopedConnection connection(nullptr, transaction);
        EXPECT_EQ(nullptr, connection.get());
    }
}

}  // namespace
