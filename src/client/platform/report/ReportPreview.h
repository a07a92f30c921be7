#pragma once
// The print preview of a report's prepared pages: Qt's print preview dialog, modal and maximised at
// 100 %, with printing, page set-up, zoom and page navigation, plus "Сохранить в PDF".

class TfrxReport;

void ShowReportPreview(const TfrxReport &report);
