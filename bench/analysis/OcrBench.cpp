// Text recognition over about forty interface panels drawn for the benchmark (menus,
// dialogs, settings pages, a spreadsheet, a code editor; light and dark; 11 to 16 px
// DejaVu Sans, Serif and Mono; scale 1 and 2), whose text is known from the drawing.
// Each run reports the character error rate (Levenshtein distance over the text with
// runs of white space as one space, divided by the length of the drawn text) and the time
// per panel of:
//   - OcrSvc as the application uses it (warm engines, bands side by side, small text
//     recognised at twice its size);
//   - OcrSvc without the upscaling, and with one engine over the whole panel;
//   - the reference: `tesseract panel.png stdout` with its defaults, one process per
//     panel, as users run it; and the same with OMP_THREAD_LIMIT=1;
//   - ours beside that reference panel by panel in turn, with warm engines and in a first
//     use (a fresh process), so that both meet the same load.
#include "analysis/OcrSvc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vesk {
namespace {

struct Panel {
    QImage image;
    QString text; // the drawn lines, one per line
    QString file; // the panel as PNG, for the command line
};

struct Theme {
    QColor paper, ink;
};

// Lines of one kind of panel; cells of a row are joined by wide gaps.
std::vector<QStringList> contentOf(int kind) {
    switch (kind) {
    case 0: // menu
        return {{"New Window"}, {"Open File..."}, {"Open Recent"}, {"Save As..."}, {"Export to PDF"}, {"Print..."},
                {"Close Window"}};
    case 1: // dialog
        return {{"Do you want to save the changes made to"}, {"the document \"Budget 2024\"?"},
                {"Your changes will be lost if you don't save them."}, {"Don't Save", "Cancel", "Save"}};
    case 2: // settings page
        return {{"General"}, {"Startup", "Open last document"}, {"Language", "English (United States)"},
                {"Updates", "Check automatically"}, {"Theme", "Follow the system"}, {"Autosave interval", "5 minutes"}};
    case 3: // spreadsheet
        return {{"Region", "Q1", "Q2", "Q3"}, {"North", "1,204", "1,388", "1,497"}, {"South", "987", "1,045", "1,102"},
                {"East", "2,310", "2,122", "2,455"}, {"West", "1,876", "1,903", "2,011"}, {"Total", "6,377", "6,458", "7,065"}};
    default: // code editor
        return {{"def parse_header(line):"}, {"    key, value = line.split(\":\", 1)"},
                {"    if not key:"}, {"        raise ValueError(\"empty key\")"}, {"    return key.strip(), value"}};
    }
}

Panel drawPanel(int kind, const QString& family, int pixelSize, bool dark, double scale, const QString& folder,
                int number) {
    const std::vector<QStringList> rows = contentOf(kind);
    const Theme theme = dark ? Theme{QColor(36, 37, 41), QColor(222, 222, 226)} : Theme{QColor(246, 246, 246), QColor(28, 28, 30)};
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int lineStep = metrics.height() + pixelSize;
    const int cellGap = pixelSize * 3;
    int width = 0;
    for (const QStringList& row : rows) {
        int w = 0;
        for (const QString& cell : row)
            w += metrics.horizontalAdvance(cell) + cellGap;
        width = std::max(width, w);
    }
    const QSize logical(width + 40, int(rows.size()) * lineStep + 30);
    Panel panel;
    panel.image = QImage((QSizeF(logical) * scale).toSize(), QImage::Format_RGB32);
    panel.image.fill(theme.paper);
    QPainter painter(&panel.image);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(theme.ink);
    QStringList lines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int x = 20;
        const int y = 20 + int(r) * lineStep + metrics.ascent();
        for (const QString& cell : rows[r]) {
            painter.drawText(x, y, cell);
            x += metrics.horizontalAdvance(cell) + cellGap;
        }
        lines << rows[r].join(QLatin1Char(' '));
    }
    painter.end();
    panel.text = lines.join(QLatin1Char('\n'));
    panel.file = QDir(folder).filePath(QStringLiteral("panel-%1.png").arg(number));
    panel.image.save(panel.file, "png");
    return panel;
}

const std::vector<Panel>& corpus() {
    static QTemporaryDir folder;
    static const std::vector<Panel> panels = [] {
        std::vector<Panel> result;
        const QStringList families{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
        const int sizes[] = {11, 13, 16};
        int n = 0;
        for (int kind = 0; kind < 5; ++kind)
            for (int variant = 0; variant < 8; ++variant) {
                const QString family = kind == 4 ? families[2] : families[(kind + variant) % 3];
                result.push_back(drawPanel(kind, family, sizes[(variant + kind) % 3], variant % 2 == 1,
                                           variant / 4 == 0 ? 1.0 : 2.0, folder.path(), n++));
            }
        return result;
    }();
    return panels;
}

QString normalised(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

int levenshtein(const QString& a, const QString& b) {
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({up + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

struct Score {
    long long errors = 0;
    long long characters = 0;
    void add(const QString& drawn, const QString& found) {
        const QString truth = normalised(drawn);
        errors += levenshtein(truth, normalised(found));
        characters += truth.size();
    }
    double rate() const { return characters ? double(errors) / double(characters) : 0; }
};

void reportCorpus(benchmark::State& state, const Score& score, double seconds, long long panels) {
    state.counters["cer_percent"] = score.rate() * 100;
    state.counters["ms_per_panel"] = seconds * 1000 / double(panels);
    state.counters["panels"] = double(corpus().size());
}

// Recognises the corpus, `parallel` panels at a time (the application recognises one
// panel at a time; the bands share its engines).
void runOurs(benchmark::State& state, OcrSvc::Options options) {
    const std::vector<Panel>& panels = corpus();
    // Warm: the engines load their models once per run.
    OcrSvc::shared()._recognize(panels.front().image, options).waitForFinished();
    Score score;
    double seconds = 0;
    long long count = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const Panel& panel : panels) {
            QFuture<OcrResult> future = OcrSvc::shared()._recognize(panel.image, options);
            future.waitForFinished();
            score.add(panel.text, future.result().text);
        }
        seconds += clock.nsecsElapsed() / 1e9;
        count += qsizetype(panels.size());
    }
    reportCorpus(state, score, seconds, count);
}

// The command line with OMP_THREAD_LIMIT=1 (see runCommandLine) on one panel: its text,
// and the milliseconds of the whole process.
std::pair<QString, double> commandLineOneThread(const Panel& panel) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QElapsedTimer clock;
    clock.start();
    QProcess tesseract;
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {panel.file, QStringLiteral("stdout")});
    tesseract.waitForFinished(-1);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return {QString::fromUtf8(tesseract.readAllStandardOutput()), ms};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Ours and the reference panel by panel in turn, so that both meet the same load:
// `ours` gives a panel's text and milliseconds. Reports the medians per panel, the ratio
// of the reference's total to ours and the error rates of both.
void besideCommandLine(benchmark::State& state, const std::function<std::pair<QString, double>(const Panel&)>& ours) {
    const std::vector<Panel>& panels = corpus();
    Score ourScore, referenceScore;
    std::vector<double> ourTimes, referenceTimes;
    double ourTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        for (const Panel& panel : panels) {
            const auto [text, ms] = ours(panel);
            ourScore.add(panel.text, text);
            ourTimes.push_back(ms);
            ourTotal += ms;
            const auto [referenceText, referenceMs] = commandLineOneThread(panel);
            referenceScore.add(panel.text, referenceText);
            referenceTimes.push_back(referenceMs);
            referenceTotal += referenceMs;
        }
    }
    state.counters["ours_ms"] = median(ourTimes);
    state.counters["cli_ms"] = median(referenceTimes);
    state.counters["times_faster"] = ourTotal > 0 ? referenceTotal / ourTotal : 0;
    state.counters["ours_cer_percent"] = ourScore.rate() * 100;
    state.counters["cli_cer_percent"] = referenceScore.rate() * 100;
}

// Warm engines: as every recognition after the first of a run.
void BM_OcrSvcBesideCommandLineOneThread(benchmark::State& state) {
    OcrSvc::shared()._recognize(corpus().front().image).waitForFinished();
    besideCommandLine(state, [](const Panel& panel) {
        QElapsedTimer clock;
        clock.start();
        QFuture<OcrResult> future = OcrSvc::shared()._recognize(panel.image);
        future.waitForFinished();
        return std::pair(future.result().text, double(clock.nsecsElapsed()) / 1e6);
    });
}

// The first recognition of a run, each in a fresh process (ocr_first_use_process): the
// request to the result, Tesseract's library and the engines loading meanwhile, beside the
// command line's whole process. Argument: the head start in milliseconds that the
// engines' load gets before the request (0: none; the application starts the load when
// the user asks for text, while the area is dragged or the composite drawn).
void BM_OcrFirstUseBesideCommandLineOneThread(benchmark::State& state) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ocr_first_use_process");
    const QString headStart = QString::number(state.range(0));
    bool failed = false;
    besideCommandLine(state, [&](const Panel& panel) {
        QProcess first;
        first.start(program, {panel.file, headStart});
        first.waitForFinished(-1);
        const QString out = QString::fromUtf8(first.readAllStandardOutput());
        const qsizetype end = out.indexOf(QLatin1Char('\n'));
        if (first.exitCode() != 0 || end < 0) {
            if (!failed)
                state.SkipWithError("ocr_first_use_process failed");
            failed = true;
            return std::pair(QString(), 0.0);
        }
        return std::pair(out.mid(end + 1), out.left(end).toDouble());
    });
}

BENCHMARK(BM_OcrSvcBesideCommandLineOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OcrFirstUseBesideCommandLineOneThread)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_OcrSvc(benchmark::State& state) { runOurs(state, {}); }
void BM_OcrSvcWithoutUpscaling(benchmark::State& state) { runOurs(state, {.parallelBands = true, .upscaleSmallText = false}); }
void BM_OcrSvcOneEngine(benchmark::State& state) { runOurs(state, {.parallelBands = false, .upscaleSmallText = true}); }

// `threadLimit`: the command line with OMP_THREAD_LIMIT=1, as Tesseract's own advice goes
// for machines that run several recognitions: Debian's build runs OpenMP threads that
// spin, and on a loaded machine they slow each process down many times over.
void runCommandLine(benchmark::State& state, bool threadLimit) {
    const std::vector<Panel>& panels = corpus();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (threadLimit)
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    Score score;
    double seconds = 0;
    long long count = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const Panel& panel : panels) {
            QProcess tesseract;
            tesseract.setProcessEnvironment(environment);
            tesseract.start(QStringLiteral("tesseract"), {panel.file, QStringLiteral("stdout")});
            tesseract.waitForFinished(-1);
            score.add(panel.text, QString::fromUtf8(tesseract.readAllStandardOutput()));
        }
        seconds += clock.nsecsElapsed() / 1e9;
        count += qsizetype(panels.size());
    }
    reportCorpus(state, score, seconds, count);
}

void BM_TesseractCommandLine(benchmark::State& state) { runCommandLine(state, false); }
void BM_TesseractCommandLineOneThread(benchmark::State& state) { runCommandLine(state, true); }

// A 4K screenshot of a page in two columns (a title across, then two columns of prose at
// 28 px, as a HiDPI screen shows 14 px text), read as the user reads it: the title, the
// left column, the right column.
const Panel& twoColumnPage() {
    static QTemporaryDir folder;
    static const Panel page = [] {
        const QStringList words = QStringLiteral(
            "the committee met on tuesday to review the budget for the coming year and agreed to postpone "
            "the purchase of new printers until the next quarter members asked for a summary of travel costs "
            "and a list of contracts that will be renewed before june together with the offers received so far "
            "several of them noted that the figures for the last two months were still missing from the report")
                                      .split(QLatin1Char(' '));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        const QFontMetrics metrics(font);
        Panel panel;
        panel.image = QImage(3840, 2160, QImage::Format_RGB32);
        panel.image.fill(QColor(250, 250, 250));
        QPainter painter(&panel.image);
        painter.setFont(font);
        painter.setPen(QColor(24, 24, 24));
        const QString title = QStringLiteral("Minutes of the finance committee, second quarter");
        painter.drawText(120, 140, title);
        QStringList lines{title};
        const int columnWidth = 1700;
        std::size_t next = 0;
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 44; ++row) {
                QString line;
                while (metrics.horizontalAdvance(line + QLatin1Char(' ') + words[int(next % std::size_t(words.size()))]) <
                       columnWidth)
                    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + words[int(next++ % std::size_t(words.size()))];
                painter.drawText(120 + column * (columnWidth + 200), 240 + row * 42, line);
                lines << line;
            }
        }
        painter.end();
        panel.text = lines.join(QLatin1Char('\n'));
        panel.file = QDir(folder.path()).filePath(QStringLiteral("two-columns.png"));
        panel.image.save(panel.file, "png");
        return panel;
    }();
    return page;
}

void BM_OcrSvcTwoColumnPage(benchmark::State& state) {
    const Panel& page = twoColumnPage();
    OcrSvc::shared()._recognize(page.image).waitForFinished();
    Score score;
    for (auto _ : state) {
        QFuture<OcrResult> future = OcrSvc::shared()._recognize(page.image);
        future.waitForFinished();
        score.add(page.text, future.result().text);
    }
    state.counters["cer_percent"] = score.rate() * 100;
}

void BM_TesseractCommandLineTwoColumnPage(benchmark::State& state) {
    const Panel& page = twoColumnPage();
    Score score;
    for (auto _ : state) {
        QProcess tesseract;
        tesseract.start(QStringLiteral("tesseract"), {page.file, QStringLiteral("stdout")});
        tesseract.waitForFinished(-1);
        score.add(page.text, QString::fromUtf8(tesseract.readAllStandardOutput()));
    }
    state.counters["cer_percent"] = score.rate() * 100;
}

BENCHMARK(BM_OcrSvc)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OcrSvcWithoutUpscaling)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OcrSvcOneEngine)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TesseractCommandLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TesseractCommandLineOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OcrSvcTwoColumnPage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TesseractCommandLineTwoColumnPage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace vesk
