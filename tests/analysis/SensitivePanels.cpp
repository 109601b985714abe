/*
 * Draws pictures of text lines that hold made-up personal data and records which pixels each item
 * covers. The text comes from Generator, whose single seeded engine feeds nearly every choice, so
 * adding, dropping or reordering a draw changes what follows it for the same seed.
 * generateSensitivePanels composes a panel's lines first, sizes the image from them, then paints
 * each line and paints its items a second time, alone, on transparent masks. collectInk turns the
 * alpha of such a mask into the item's pixel lists and bounding box.
 */
#include "SensitivePanels.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace vesk::test {
namespace {

using Kind = DetectedPII::Kind;

struct Theme {
    const char* name;
    QColor paper, ink;
};

// Built on first use and kept until the program ends, so the reference a panel takes to its theme
// stays valid while it is drawn.
const std::vector<Theme>& themes() {
    static const std::vector<Theme> all{
        {"light", QColor(250, 250, 250), QColor(20, 20, 20)},
        {"light grey ink", QColor(255, 255, 255), QColor(72, 72, 78)},
        {"light blue-grey", QColor(242, 245, 250), QColor(28, 38, 70)},
        {"dark", QColor(30, 30, 34), QColor(230, 230, 230)},
        {"dark slate", QColor(40, 44, 52), QColor(198, 202, 210)},
        {"black", QColor(12, 12, 12), QColor(255, 255, 255)},
    };
    return all;
}

// Makes up the text of the panels. Card numbers, identity numbers and IBANs get check digits
// computed from their drawn digits, so they hold up against the usual checksums; the other kinds
// only follow a familiar shape.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed) {}

    // Both ends are included, and low must not exceed high.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    // The list must not be empty, since between(0, -1) is no valid range. The result refers into
    // the list, so one picked from a temporary lasts only to the end of that full expression.
    template <typename T> const T& pick(const std::vector<T>& from) { return from[std::size_t(between(0, int(from.size()) - 1))]; }
    bool chance(double p) { return real(0, 1) < p; }

    // Built digit by digit as text, so leading zeros survive: digits(4) may give 0042.
    QString digits(int count) {
        QString out;
        for (int i = 0; i < count; ++i)
            out += QChar(u'0' + between(0, 9));
        return out;
    }

    // Digits in groups of `size` joined by `separator`.
    static QString grouped(const QString& digits, int size, const QString& separator) {
        QStringList groups;
        // The last group takes what is left: a 22-character IBAN in fours gives five full groups
        // and one of two.
        for (int i = 0; i < digits.size(); i += size)
            groups << digits.mid(i, size);
        return groups.join(separator);
    }

    QString email() {
        static const std::vector<QString> first{"alice", "bob", "maria", "rajesh", "wei", "olga", "lucas", "fatima",
                                                "kenji", "sofia", "j", "anna"};
        static const std::vector<QString> last{"smith", "garcia", "kumar", "chen", "petrova", "martin", "ahmed",
                                               "tanaka", "rossi", "berg", "novak"};
        static const std::vector<QString> domains{"example.com", "mail.example.org", "corp.example.de",
                                                  "example.co.uk", "post.example.fr"};
        const QString f = pick(first);
        const QString l = pick(last);
        QString local;
        switch (between(0, 4)) {
        case 0: local = f + "." + l; break;
        case 1: local = f + l; break;
        case 2: local = f + "_" + l; break;
        // Initial, surname and a two-digit number, as in a.berg42.
        case 3: local = f.left(1) + "." + l + QString::number(between(10, 99)); break;
        default: local = l + "." + f; break;
        }
        return local + "@" + pick(domains);
    }

    // The two lists are drawn from independently, and a word that stands in both, such as Ahmed,
    // can come out twice in one name.
    QString name() {
        // Common names of the languages our users write in.
        static const std::vector<QString> first{"Maria", "Rajesh", "Anna", "John", "Wei", "Fatima", "Olga", "Lucas",
                                                "Sofia", "Kenji", "Amara", "Priya", "Ahmed", "Elena", "Thomas",
                                                "Chloe", "Mateo", "Ingrid", "Yuki", "Omar", "Hannah", "Diego",
                                                "Aisha", "Pierre", "Sanjay", "Leila", "Viktor", "Grace"};
        static const std::vector<QString> last{"Garcia", "Kumar", "Berg", "Smith", "Chen", "Ahmed", "Petrova",
                                               "Martin", "Rossi", "Tanaka", "Okafor", "Sharma", "Hassan", "Novak",
                                               "Müller", "Dubois", "Fernandez", "Larsen", "Nakamura", "Khan",
                                               "Schmidt", "Lopez", "Patel", "Moreau", "Ivanova", "Brown"};
        return pick(first) + " " + pick(last);
    }

    // The shared parts are drawn before the shape is chosen, even when the shape leaves them out.
    // Moving them into the cases would shift the engine and change the panels of every seed.
    QString phone() {
        const QString area = QString::number(between(201, 989));
        const QString exchange = QString::number(between(200, 999));
        const QString line = digits(4);
        // Eight digits as four pairs, which cases 5 and 6 put after a prefix: +33 5 12 34 56 78.
        const QString pairs = grouped(digits(8), 2, " ");
        switch (between(0, 9)) {
        case 0: return "(" + area + ") " + exchange + "-" + line;
        case 1: return area + "-" + exchange + "-" + line;
        case 2: return "+1 " + area + " " + exchange + " " + line;
        case 3: return "+49 30 " + digits(8);
        case 4: return "+44 20 " + digits(4) + " " + digits(4);
        case 5: return "+33 " + QString::number(between(1, 9)) + " " + pairs;
        case 6: return "0" + QString::number(between(1, 7)) + " " + pairs;
        case 7: return "0" + QString::number(between(6, 7)) + "." + grouped(digits(8), 2, ".");
        case 8: return "+1-" + area + "-" + exchange + "-" + line;
        default: return "0" + QString::number(between(1, 5)) + "-" + grouped(digits(8), 2, "-");
        }
    }

    // Gives the Luhn digit to append to body. Doubling starts at body's last digit because the
    // check digit will stand to its right. For 18: the 8 doubles to 16 and counts 7, the 1 counts
    // 1, the sum is 8 and the result 2, so 182 is valid.
    static int luhnCheck(const QString& body) {
        int sum = 0;
        bool doubled = true;
        for (int i = int(body.size()) - 1; i >= 0; --i) {
            int v = body.at(i).digitValue();
            if (doubled) {
                v *= 2;
                // Taking 9 off a two-digit product equals adding its digits: 16 gives 7, which is
                // 1 + 6.
                if (v > 9)
                    v -= 9;
            }
            sum += v;
            doubled = !doubled;
        }
        // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
        return (10 - sum % 10) % 10;
    }

    QString card() {
        // One card in five has 15 digits, two of prefix, twelve drawn and the check digit, set in
        // groups of 4, 6 and 5.
        if (chance(0.2)) {
            const QString body = (chance(0.5) ? "34" : "37") + digits(12);
            const QString number = body + QString::number(luhnCheck(body));
            return number.left(4) + " " + number.mid(4, 6) + " " + number.mid(10);
        }
        // Both branches give 15 digits, so the check digit makes 16.
        const QString body = (chance(0.5) ? "4" + digits(14) : "5" + QString::number(between(1, 5)) + digits(13));
        const QString number = body + QString::number(luhnCheck(body));
        // The space is listed twice, so half of these numbers are spaced, a quarter dashed and a
        // quarter run together.
        return grouped(number, 4, pick(std::vector<QString>{" ", "-", " ", ""}));
    }

    // Each range starts and ends at the same number of digits, which keeps the 3-2-4 shape without
    // padding. The first part stays clear of 000, 666 and the 900s, which are not issued.
    QString ssn() {
        return QString::number(between(101, 665)) + "-" + QString::number(between(10, 99)) + "-" +
               QString::number(between(1000, 9999));
    }

    QString idNumber() {
        static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        // Six digits of region, a birth date as year, month and day, and a serial of three make
        // the 17 digits that kWeights covers. Days stop at 28 so that the date exists in any
        // month.
        const QString body = QString::number(between(110000, 659999)) + QString::number(between(1950, 2005)) +
                             QString("%1").arg(between(1, 12), 2, 10, QChar('0')) +
                             QString("%1").arg(between(1, 28), 2, 10, QChar('0')) + digits(3);
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += body.at(i).digitValue() * kWeights[i];
        // The weighted sum modulo 11 picks one of the eleven characters: remainder 0 gives 1,
        // remainder 2 gives X.
        return body + QString("10X98765432").at(sum % 11);
    }

    // An IBAN with correct check digits, in groups of four or run together.
    QString iban() {
        struct Country {
            const char* code;
            // Length of the part after the country code and check digits, letters included. The NL
            // and IT replacements below keep to it: 4 + 10 = 14 and 1 + 22 = 23.
            int digits;
        };
        static const std::vector<Country> countries{{"DE", 18}, {"FR", 23}, {"ES", 20}, {"NL", 14}, {"IT", 23}};
        const Country c = pick(countries);
        QString bban = digits(c.digits);
        if (QString(c.code) == "NL")
            bban = "ABNA" + digits(10);
        if (QString(c.code) == "IT")
            bban = "X" + digits(22);
        // The check is worked out with the country code and 00 moved behind the account part and
        // letters written as numbers from A = 10, so DE00 becomes 131400.
        QString numeric;
        for (QChar ch : bban + c.code + "00")
            numeric += ch.isLetter() ? QString::number(ch.unicode() - 'A' + 10) : QString(ch);
        // The number is too long for an integer type, so the remainder is carried digit by digit
        // and never grows past 969 before the next division.
        int remainder = 0;
        for (QChar ch : numeric)
            remainder = (remainder * 10 + ch.digitValue()) % 97;
        // With a remainder of 0 to 96 the check value lies between 2 and 98, hence the padding: a
        // remainder of 93 gives 05.
        const QString iban = QString(c.code) + QString("%1").arg(98 - remainder, 2, 10, QChar('0')) + bban;
        return chance(0.8) ? grouped(iban, 4, " ") : iban;
    }

    // 15 to 19 digits that are neither a card nor an identity number (a shorter run is a
    // phone number to the detector, as the patterns have it).
    QString bankAccount() {
        while (true) {
            const QString number = QString::number(between(1, 9)) + digits(between(14, 18));
            // Comparing the last digit with the Luhn digit of the rest is the full card check.
            // About one candidate in ten fails here and is drawn again, so the loop ends quickly.
            if (luhnCheck(number.left(number.size() - 1)) == number.right(1).toInt() || isIdNumber(number))
                continue;
            return number;
        }
    }

    // Checks what idNumber builds, so the weights and check characters must match the ones there.
    // The length test comes first because the code reads position 17.
    static bool isIdNumber(const QString& number) {
        static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        if (number.size() != 18)
            return false;
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += number.at(i).digitValue() * kWeights[i];
        return QString("10X98765432").at(sum % 11) == number.at(17);
    }

    QString item(Kind kind) {
        switch (kind) {
        case Kind::email: return email();
        case Kind::phone: return phone();
        case Kind::creditCard: return card();
        case Kind::ssn: return ssn();
        case Kind::idCard: return idNumber();
        case Kind::name: return name();
        case Kind::bankAccount: return chance(0.6) ? iban() : bankAccount();
        }
        // Reached only by a value outside the listed kinds, which yields an empty text.
        return {};
    }

    // A line around one item (%1), or two (%1, %2), with ordinary text beside them.
    QString pattern(Kind kind) {
        static const std::map<Kind, std::vector<QString>> patterns{
            {Kind::email, {"Email: %1", "Reply to %1 before Friday", "From: %1", "Contact %1 for details"}},
            {Kind::phone, {"Phone: %1", "Call %1 after 14:30", "Mobile %1", "Tel. %1 (office)"}},
            {Kind::creditCard, {"Card %1 exp 09/27", "Charged to %1 on 11.02.2024", "Visa %1"}},
            {Kind::ssn, {"SSN %1", "Social security no. %1 on file"}},
            {Kind::idCard, {"ID %1", "Identity number %1 verified"}},
            {Kind::name, {"Signed by %1", "Dear %1,", "%1 joined the call", "Bill to: %1", "Owner %1 (admin)"}},
            {Kind::bankAccount, {"IBAN %1", "Account no. %1 at Banco Norte", "Pay to %1 by 06/26/2025"}},
        };
        // A kind without an entry makes at() throw, so a new kind needs its patterns here, a case
        // in item() and a place in kKinds.
        return pick(patterns.at(kind));
    }

private:
    std::mt19937 m_random;
};

const std::vector<Kind> kKinds{Kind::email, Kind::phone,  Kind::creditCard, Kind::ssn,
                               Kind::idCard, Kind::name, Kind::bankAccount};

// Lines with numbers and words that are not sensitive.
const std::vector<QString> kPlainLines{
    "Order PO-2024-00761 shipped on 2024-05-28",
    "Total due: € 482,99 (incl. VAT)",
    "Version 4.25.3 released at 09:41",
    "Meeting moved to Tuesday, room 204",
    "Invoice #A-86757 dated 08.02.2023",
    "Tracking RR450398992DE in transit",
    "Disk usage 73 % of 512 GB",
    "Saved icon@2x.png and logo@3x.png",
};

// Expects a 32-bit mask with alpha, cleared to transparent before the glyphs were painted, so that
// alpha is their coverage. 64 of 255 is about a quarter; as kCoreCoverage is higher, core is a
// subset of ink. Points are added row by row from the top.
void collectInk(const QImage& mask, PlantedItem& item) {
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int coverage = qAlpha(row[x]);
            if (coverage >= 64) {
                item.ink.emplace_back(x, y);
                // Uniting with a null rectangle gives the other one, so the first pixel starts the
                // box and an item without ink keeps a null box.
                item.inkBox |= QRect(x, y, 1, 1);
            }
            if (coverage >= kCoreCoverage)
                item.core.emplace_back(x, y);
        }
    }
}

} // namespace

// A panel picks its family by index, so changing the order or the number of names changes what a
// seed produces.
QStringList sensitivePanelFamilies() {
    return {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Inter", "Nimbus Sans"};
}

// Needs a running QGuiApplication, as Qt's fonts and text layout do. One Generator serves all
// panels in turn, so a smaller count gives the first panels of a larger one; a count of zero gives
// an empty list.
std::vector<SensitivePanel> generateSensitivePanels(std::uint32_t seed, int count) {
    Generator g(seed);
    const QStringList families = sensitivePanelFamilies();
    std::vector<SensitivePanel> panels;
    for (int p = 0; p < count; ++p) {
        SensitivePanel panel;
        const QString family = families[g.between(0, int(families.size()) - 1)];
        const int pixelSize = g.between(11, 24);
        const Theme& theme = g.pick(themes());
        panel.description = QStringLiteral("%1 %2 px, %3").arg(family).arg(pixelSize).arg(theme.name);
        QFont font(family);
        font.setPixelSize(pixelSize);
        const QFontMetricsF metrics(font);

        // The lines: every kind once in a random order, a plain line or two between.
        std::vector<Kind> kinds = kKinds;
        // The shuffle has an engine of its own, derived from seed and panel, and takes no draws
        // from g.
        std::shuffle(kinds.begin(), kinds.end(), std::mt19937(seed * 7919u + unsigned(p)));
        struct Line {
            QString text;
            std::vector<std::pair<int, PlantedItem>> items; // offset, item
        };
        std::vector<Line> lines;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            // A plain line can only come before an item line, so the last line of a panel always
            // holds an item.
            if (g.chance(0.3))
                lines.push_back({g.pick(kPlainLines), {}});
            Line line;
            QString pattern = g.pattern(kinds[k]);
            // Now and then a second item of another kind on the same line.
            std::optional<Kind> second;
            if (g.chance(0.25)) {
                second = g.pick(kKinds);
                pattern += QStringLiteral(" or %2");
            }
            const QString first = g.item(kinds[k]);
            const QString other = second ? g.item(*second) : QString();
            // Nothing before %1 is replaced later, so its place in the pattern is also the item's
            // offset in the finished line.
            const int at1 = int(pattern.indexOf("%1"));
            line.text = pattern;
            line.text.replace("%1", first);
            line.items.push_back({at1, PlantedItem{kinds[k], first, {}, {}, {}}});
            if (second) {
                // Looked up only after %1 is filled in, because that moves it. In "Email: %1 or
                // %2" it stands at 13, but at 30 once a 19-character address replaces %1.
                const int at2 = int(line.text.indexOf("%2"));
                line.text.replace("%2", other);
                line.items.push_back({at2, PlantedItem{*second, other, {}, {}, {}}});
            }
            lines.push_back(std::move(line));
        }

        const double pitch = metrics.lineSpacing() * g.real(1.35, 1.9);
        const int left = g.between(16, 60);
        double widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line.text));
        // The height leaves two pitches beyond the lines. With 8 lines at a pitch of 30 the image
        // is 300 high and the last line starts at 234, so its descenders are not cut off.
        const QSize size(int(left + widest + g.between(24, 120)), int(pitch * double(lines.size()) + 2 * pitch));
        panel.image = QImage(size, QImage::Format_RGB32);
        panel.image.fill(theme.paper);
        QPainter painter(&panel.image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(theme.ink);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            // The top left corner of the line's layout, not its baseline.
            const QPointF at(left, pitch * (double(i) + 0.8));
            QTextLayout layout(line.text, font);
            layout.beginLayout();
            QTextLine textLine = layout.createLine();
            // Only one line is created, so text that wrapped would be lost; twice the image's
            // width leaves no reason to wrap.
            textLine.setLineWidth(size.width() * 2);
            layout.endLayout();
            layout.draw(&painter, at);
            for (auto& [offset, item] : line.items) {
                // The item's own glyphs, drawn alone, give its ink.
                QImage mask(size, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds undefined pixels, which would otherwise count as ink.
                mask.fill(Qt::transparent);
                QPainter maskPainter(&mask);
                maskPainter.setRenderHint(QPainter::TextAntialiasing);
                maskPainter.setPen(Qt::white);
                // The glyphs come from the layout that painted the line and go to the same
                // position, so kerning and placement agree with the picture. There can be several
                // runs, for instance when a fallback font supplies a character.
                for (const QGlyphRun& run : layout.glyphRuns(offset, int(item.text.size())))
                    maskPainter.drawGlyphRun(at, run);
                maskPainter.end();
                collectInk(mask, item);
                panel.items.push_back(std::move(item));
            }
        }
        // The painter still points at panel.image, so it has to finish before the panel is moved
        // away.
        painter.end();
        panels.push_back(std::move(panel));
    }
    return panels;
}

} // namespace vesk::test
