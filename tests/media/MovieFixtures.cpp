/*
 * Test movies are made, inspected and damaged here by running the ffmpeg and ffprobe programs, and
 * pictures are compared by their mean difference. The program calls go through one runner, which
 * waits for the process and turns a failure into an empty result with the details on stderr.
 * Callers therefore get false, an empty value or a null image and no exception. The movies carry
 * content that can be computed in advance, a frame number in black and white blocks and a tone
 * whose pitch follows the clock, so a test can tell which moment it was given.
 */
#include "MovieFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesk::test {
namespace {

std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait is also false when the program could not be started. The exit status is tested
    // before the code because the code means nothing after a crash. A process still running after
    // two minutes is killed when its QProcess is destroyed.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s\n", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace

bool runFfmpeg(const QStringList& arguments) {
    // With -y an existing output is replaced; otherwise ffmpeg could stop to ask and wait for an
    // answer that does not come.
    return run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                                                     QStringLiteral("-loglevel"), QStringLiteral("error")} +
                                             arguments)
        .has_value();
}

std::optional<QString> runFfprobe(const QStringList& arguments, const QString& path) {
    auto out = run(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments + QStringList{path});
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out);
}

bool makePatternMovie(const QString& path, double seconds, int fps, int width, int height) {
    // For 320 by 240, 30 frames a second and 2 s the source reads testsrc=s=320x240:r=30:d=2. It
    // yields RGB pictures, so yuv420p is asked for to get the 4:2:0 chroma that common decoders
    // expect.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=s=%1x%2:r=%3:d=%4").arg(width).arg(height).arg(fps).arg(seconds),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), path});
}

bool makeBFrameMovie(const QString& path, const BFrameMovieSpec& spec) {
    // Bit b of the frame number N is the block of columns [32b, 32b + 32) of the top rows:
    // white when set. Below them a moving ripple gives the encoder something to predict.
    const int block = spec.size.width() / 10;
    // In frame 5 with blocks of 32, column 70 is in block 2: floor(5 / 4) = 1 is odd, so it is
    // white. Block 1 gives floor(5 / 2) = 2, even, so it is black. Ten blocks can tell 1024 frames
    // apart. The single quotes keep the commas inside the formula from ending the filter.
    const QString picture =
        QStringLiteral("color=c=gray:s=%1x%2:r=%3:d=%4,format=yuv420p,"
                       "geq=lum='if(lt(Y,%5),255*mod(floor(N/pow(2,floor(X/%5))),2),128+60*sin((X+4*N)/17))':cb=128:cr=128")
            .arg(spec.size.width())
            .arg(spec.size.height())
            .arg(spec.fps)
            .arg(spec.seconds)
            .arg(block);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture};
    if (spec.sound) {
        // Must stay in step with steppedPitch(). The frequency is a whole number of hertz, so the
        // wave is at a zero phase at each full second and the pitch changes without a click.
        const QString tone = QStringLiteral("0.4*sin(2*PI*(400+100*floor(t))*t)");
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("aevalsrc='%1|%1':s=48000:d=%2").arg(tone).arg(spec.seconds);
    }
    // b-adapt=0 makes x264 use the requested number of B-frames rather than choose, and scenecut=0
    // stops it from adding keyframes. The frame structure then follows from the spec.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-bf") << QString::number(spec.bFrames)
              << QStringLiteral("-g") << QString::number(spec.keyFrameInterval) << QStringLiteral("-x264-params")
              << QStringLiteral("b-adapt=0:scenecut=0") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (spec.sound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    arguments << path;
    return runFfmpeg(arguments);
}

// The pitch in hertz that the B-frame movie's sound has at a given time: 400 during the first
// second, and 500 at 1.5 s.
double steppedPitch(double seconds) { return 400 + 100 * std::floor(seconds); }

QImage ffmpegFirstFrame(const QString& moviePath) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("first.png"));
    if (!runFfmpeg({QStringLiteral("-i"), moviePath, QStringLiteral("-frames:v"), QStringLiteral("1"), png}))
        return {};
    // The picture is loaded into memory before the temporary directory, and the PNG with it,
    // disappears on return. A failed run gives a null image.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The indices count from 0 in the order ffprobe lists the packets, which is the order in the file.
// With B-frames that is not the order of display. The file keeps its length, so its tables still
// point to the right places.
bool damageVideoPackets(const QString& path, const QList<int>& indices) {
    auto listing = runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                               QStringLiteral("packet=pos,size"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                              path);
    if (!listing)
        return false;
    const QStringList packets = listing->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    for (int index : indices) {
        // Nothing has been written yet, so a bad index leaves the file as it was.
        if (index >= packets.size())
            return false;
        // "size,pos"
        const QStringList fields = packets[index].trimmed().split(QLatin1Char(','));
        const qsizetype size = fields.value(0).toLongLong();
        const qsizetype pos = fields.value(1).toLongLong();
        // Keep the NAL length and the start of the slice header; scramble the rest.
        for (qsizetype at = pos + 12; at < pos + size && at < bytes.size(); ++at)
            bytes[at] = char(at % 3 ? 0xff : 0x00);
    }
    // Reading left the position at the end, where the write would add a second copy instead of
    // replacing the first.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

double meanAbsoluteDifference(const QImage& a, const QImage& b) {
    // Images that cannot be compared get the largest possible difference, so a check for likeness
    // fails. The null test matters when both are null: their sizes are equal, and the division at
    // the end would be 0 / 0.
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The mean runs over three channels per pixel, without alpha: black against white gives 255,
    // and a difference of 30 in red alone gives 10.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace vesk::test
