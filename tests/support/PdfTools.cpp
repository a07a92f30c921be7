/*
 * Runs the poppler-utils tools pdftotext, pdffonts, pdfinfo and pdftoppm and turns their output
 * into the values tests compare. Every public function gets its output from run, which waits at
 * most 30 s for the tool and fails the current test when the tool hangs, crashes or exits
 * non-zero. The calling function then goes on with empty output, so a failed tool gives an empty
 * text, no words or fonts, or -1 pages.
 */
#include "PdfTools.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace testenv {
namespace {

// QTest::qFail only records the failure and does not leave the calling test function, which is why
// every caller must cope with the empty array returned here.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // After a 30 s timeout the process is still running, so it is killed and given 1 s to end
    // before its stderr goes into the failure message.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 failed: %3")
                                    .arg(program, arguments.join(QLatin1Char(' ')),
                                         QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

}

QString PdfLayoutText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
}

QList<PdfWord> PdfWords(const QString &pdf)
{
    // The -bbox output is read as XML: each page element raises the page number and each word
    // element becomes one PdfWord.
    QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    QList<PdfWord> words;
    // The counter stays 0 until the first page element, so the first page is numbered 1.
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const QXmlStreamAttributes a = xml.attributes();
            PdfWord word;
            word.page = page;
            word.box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                              QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            // readElementText reads up to the word's end element, so the loop goes on after it.
            word.text = xml.readElementText();
            words << word;
        }
    }
    return words;
}

QList<PdfFont> PdfFonts(const QString &pdf)
{
    // name, type (may hold blanks), encoding, then emb sub uni and the object id
    static const QRegularExpression row(QStringLiteral(R"(^(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"));
    QList<PdfFont> fonts;
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            fonts << PdfFont{m.captured(1), m.captured(2) == QLatin1String("yes")};
    }
    return fonts;
}

int PdfPageCount(const QString &pdf)
{
    // MultilineOption lets ^ and $ match at every line of pdfinfo's output; without a Pages line,
    // as after a failed run, the result is -1.
    static const QRegularExpression pages(QStringLiteral(R"(^Pages:\s+(\d+)\s*$)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool PdfFirstPageToPng(const QString &pdf, const QString &png, int dpi)
{
    const QFileInfo target(png);
    // With -singlefile pdftoppm appends ".png" to the name it is given, so the last suffix is
    // dropped: "/tmp/out/first.png" becomes the stem "/tmp/out/first", and the tool writes
    // "/tmp/out/first.png".
    const QString stem = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), pdf, stem});
    return QFile::exists(stem + QStringLiteral(".png"));
}

}
