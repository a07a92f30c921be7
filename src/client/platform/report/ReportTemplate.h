#pragma once
// Reads a report template kept as JSON into a report's objects. The format:
//
//   { "name": "frxrprtTvrCheck",
//     "page": { "name": "Page1",
//               "paper": { "width": 210, "height": 297, "orientation": "portrait" },
//               "margins": { "left": 10, "top": 10, "right": 10, "bottom": 10 },
//               "bands": [ { "name": "ReportTitle1", "type": "ReportTitle", "height": 16,
//                            "objects": [ ... ] }, ... ] } }
//
// Band types: ReportTitle, PageHeader, MasterData (optional "dataSet"), ReportSummary. Objects:
//   { "type": "Memo" | "SysMemo", "name", "left", "top", "width", "height", "text",
//     optional "font": { "name", "height", "style": ["bold", "italic", "underline"] },
//     "halign": "left" | "center" | "right", "dataSet", "dataField",
//     "displayFormat": { "kind": "numeric", "format": "%10.2f", "decimalSeparator": "," },
//     "overflow": "wrap" (the default: a text too wide wraps, cut at the box's foot) | "shrink"
//     (it stays whole on one line in a smaller font) }
//   { "type": "Line", "name", "left", "top", "width", "height", "side": "top" | "bottom" | "left" | "right",
//     optional "frameWidth" }
// Lengths are millimetres, font heights and frame widths pixels at 96 dpi. A key the format does not
// know, a missing one or a value of the wrong kind is an error naming where it is.

#include <QByteArray>
#include <QString>

class TfrxReport;

// Replaces the report's page with the one described; raises EReportError naming `source`.
void LoadReportTemplate(TfrxReport &report, const QByteArray &json, const QString &source);
