/*
 * Opens a connection of its own, reads the server's facts, counts the rows if asked, lists the
 * other connections and closes again. Only the listing may fail without ending the survey; other
 * errors reach the caller.
 */
#include "runner/target/DatabaseSurvey.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"

namespace {

// Reads the first column of the first row without checking that there is one, so it suits queries
// such as COUNT(*) that always return a row.
std::int64_t One(TDatabase& database, const std::string& sql)
{
    TQuery query(database, {sql});
    query.Open();
    return query.Fields(0).AsInteger();
}

}  // namespace

DatabaseSurvey SurveyDatabase(const DatabaseTarget& target, bool countRows)
{
    TParamList params;
    params.SetValue("SERVER NAME", target.Location());
    params.SetValue("USER NAME", target.Connection.UserID);
    params.SetValue("PASSWORD", target.Connection.Passwd);
    TDatabase database(TDatabaseSettings{"SURVEY", "INTRBASE", false, "Default", params});
    database.Open();

    DatabaseSurvey survey;
    survey.Facts = ReadServerFacts(database);
    // In pages, which fit an integer where bytes might not.
    survey.FileBytes = survey.Facts.Pages * survey.Facts.PageSize;
    if (countRows) {
        // RowsCounted is set only after the count has come back, which lets a caller tell an empty
        // table from one that was not counted.
        survey.Rows = One(database, "SELECT COUNT(*) FROM T_BLOB");
        survey.RowsCounted = true;
    }
    // The query lives inside this block and is gone before the database is closed. The list is
    // cleared on failure so that rows read before the error do not pass for all the connections.
    try {
        TQuery others(database,
                      {"SELECT MON$ATTACHMENT_ID, MON$USER, MON$REMOTE_ADDRESS, MON$REMOTE_PROCESS "
                       "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SYSTEM_FLAG = 0"});
        for (others.Open(); !others.Eof(); others.Next())
            survey.Others.push_back({others.Fields(0).AsInteger(), others.Fields(1).AsString(),
                                     others.Fields(2).AsString(), others.Fields(3).AsString()});
    } catch (const EDatabaseError&) {
        // The monitoring tables refuse a database whose name is longer than 255 characters: the other
        // connections are not known then.
        survey.Others.clear();
    }
    database.Close();
    return survey;
}
