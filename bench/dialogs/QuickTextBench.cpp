// The Quick Text dialog opened on a text at the longest a text object has, from DoModal to the
// dialog painted with its text box: Latin letters, and code points spread over every script below
// the surrogates (which make the text box look for fallback fonts; "first_ms" is the first
// opening of the run, which loads them). The load average is printed beside the figures.
#include "composition/CompObject.h"
#include "dialogs/QuickTextDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0.0;
    in >> one;
    return one;
}

// kMaxTextLength characters: 'M's, or code points spread over the scripts below U+D800.
std::string Text(bool scripts)
{
    QString text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < CCompObject::kMaxTextLength; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += scripts ? QChar(char16_t(0x20 + (seed >> 8) % (0xD7FF - 0x20))) : QChar(u'M');
    }
    return text.toStdString();
}

void QuickTextOpen(benchmark::State& state)
{
    const std::string text = Text(state.range(0) != 0);
    double first = -1.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CQuickTextDlg dialog;
        dialog.m_strText = text;
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.grab();
            dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
        if (first < 0.0)
            first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The first opening in the process also loads the fonts the text needs.
    state.counters["first_ms"] = first;
    state.counters["load"] = LoadAverage();
}

BENCHMARK(QuickTextOpen)->ArgName("scripts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
