#pragma once
// Preparation: the template and the current rows of its data sets turned into pages.
//
// The report title opens the first page, the page header follows it and opens every later page;
// the master-data band is repeated for each row of its data set; the summary follows the last row.
// A band that does not fit into what is left of the page starts a new page (a band taller than a
// whole page is put on a page of its own and cut off at the paper's edge). Memos evaluate their
// expressions at the moment their band is placed: [DATE] is the date the preparation started,
// [<DataSet."field">] the field of the current row, [SUM(<DataSet."field">,Band)] the sum of that
// field over the rows placed so far in that band (empty values left out): the figures the field
// shows, added exactly, so that a total is the sum of its printed rows.

class TfrxReport;
class TfrxPreparedPages;

// Appends the prepared pages; raises EReportError for an expression, data set or band it cannot
// resolve, and passes the data set's own failures on.
void PrepareReportPages(const TfrxReport &report, TfrxPreparedPages &pages);
