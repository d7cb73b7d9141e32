// Makes the PDF manual "corvala.pdf" from the help pages at build time:
//   corvala_make_manual HELP_FOLDER OUTPUT.pdf
// The index comes first, then the pages in the order the index and the pages after it link to
// them, then any page no link reaches. Links that run program actions become plain text; links
// between pages point into the manual.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>
#include <deque>
#include <set>

namespace {

// A file that cannot be opened gives a null string, which callers treat like an empty page: no
// links, no title, an empty chapter.
QString Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The body of a page without its footer of keyword links.
QString Body(const QString& html)
{
    // The greedy group runs to the last closing body tag, and the dot has to match line breaks
    // because a body spans many lines.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // The lazy match ends at the first closing tag; a greedy one would delete everything up to the
    // last paragraph of the page.
    static const QRegularExpression footer(QStringLiteral("<p style=\"font-size: 8pt;\">.*?</p>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = body.match(html);
    // A page without a body element is used whole.
    QString b = m.hasMatch() ? m.captured(1) : html;
    b.remove(footer);
    return b;
}

QStringList Links(const QString& html)
{
    // The class shuts out '#' and ':', so a link with a fragment or a scheme is not followed;
    // href="tools.htm" yields "tools.htm".
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+\\.htm)\""));
    QStringList out;
    for (auto it = href.globalMatch(html); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// "tools.htm" becomes "tools". The contents list, the chapter anchors and Relink all build names
// here, so they must keep sharing it or the links lose their targets.
QString Anchor(const QString& page) { return QString(page).remove(QStringLiteral(".htm")); }

// Page links point at the page's place in the manual; other links (program actions) become text.
QString Relink(const QString& body)
{
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">(.*?)</a>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString out;
    // End of the previous match; the text between two matches is copied unchanged from here.
    qsizetype last = 0;
    for (auto it = link.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        out += body.mid(last, m.capturedStart() - last);
        const QString target = m.captured(1);
        if (target.endsWith(QStringLiteral(".htm")))
            out += QStringLiteral("<a href=\"#%1\">%2</a>").arg(Anchor(target), m.captured(2));
        else if (target.startsWith(QStringLiteral("http")) || target.startsWith(QStringLiteral("mailto:")))
            out += m.captured(0);
        else
            out += m.captured(2);
        last = m.capturedEnd();
    }
    return out + body.mid(last);
}

} // namespace

int main(int argc, char** argv)
{
    // Text layout needs the application object for its fonts. It also takes Qt's own options out
    // of argc, so it comes before the count check.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HELP_FOLDER OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const QDir help(QString::fromLocal8Bit(argv[1]));
    // Bare file names sorted by name: both the test for which link targets exist and the order of
    // the pages no link reaches.
    const QStringList all = help.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    if (!all.contains(QStringLiteral("index.htm"))) {
        std::fprintf(stderr, "no index.htm in %s\n", argv[1]);
        return 1;
    }

    QStringList order;
    std::set<QString> seen;
    std::deque<QString> queue{QStringLiteral("index.htm")};
    // Adds a page once and queues its links at the back, which gives breadth-first order. A page
    // may be queued several times, but the failed insert drops the repeats, so circular links
    // still come to an end.
    auto visit = [&](const QString& page) {
        if (!all.contains(page) || !seen.insert(page).second)
            return;
        order << page;
        // Links come from the whole page, footer included, although Body drops the footer from the
        // printed text.
        for (const QString& next : Links(Read(help.filePath(page))))
            queue.push_back(next);
    };
    while (!queue.empty()) {
        const QString page = queue.front();
        queue.pop_front();
        visit(page);
    }
    // What visit queues here is not read again; this loop reaches each remaining page itself.
    for (const QString& page : all)
        visit(page);

    QString html = QStringLiteral("<html><body style=\"font-family: sans-serif; font-size: 10pt;\">"
                                  "<h1>Corvala 3D</h1><h2>Manual</h2><p>The help pages of the program in one "
                                  "document.</p><h3>Contents</h3><ul>");
    // Collected apart from html so that one pass builds both the contents list and the chapters
    // that follow it.
    QStringList chapters;
    for (const QString& page : order) {
        const QString text = Read(help.filePath(page));
        static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"));
        const auto t = title.match(text);
        // Without a title on a single line, the file name without its ending serves as the entry.
        html += QStringLiteral("<li><a href=\"#%1\">%2</a></li>")
                    .arg(Anchor(page), t.hasMatch() ? t.captured(1) : Anchor(page));
        // Both values go into one arg call, so a "%1" inside the page text is not taken for a
        // place to fill.
        chapters << QStringLiteral("<div style=\"page-break-before: always;\"><a name=\"%1\"></a>%2</div>")
                        .arg(Anchor(page), Relink(Body(text)));
    }
    html += QStringLiteral("</ul>") + chapters.join(QString()) + QStringLiteral("</body></html>");

    QTextDocument document;
    document.setHtml(html);
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Corvala 3D Manual"));
    pdf.setCreator(QStringLiteral("Corvala 3D"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    document.print(&pdf);
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
