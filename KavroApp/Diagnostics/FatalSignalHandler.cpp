/*
 * Turns a fatal signal into a small text file using only state built beforehand. install() fills
 * the file-level globals first and points the signals at handleFatalSignal last, so the handler
 * finds a valid descriptor, prefix and header whenever it runs. The handler formats into stack
 * buffers through put and putNumber, which advance the caller's cursor, and sends the bytes out
 * with raw system calls.
 */
#include "KavroApp/Diagnostics/FatalSignalHandler.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include "LibraryCore/Support/KavroAppStorage.h"

namespace kavro::FatalSignalHandler {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kTextCapacity = 512;

// Prepared at install, only read by the handler.
int g_directory = -1;
char g_prefix[64] = {};
char g_header[kTextCapacity] = {};
size_t g_headerLength = 0;
// This is the integer type the language lets a signal handler write. It is set once and never
// cleared, so a different fatal signal arriving during the report skips the report and goes
// straight to the default action.
volatile sig_atomic_t g_handling = 0;

// Leaves out just past the last character and writes no terminator, so calls can be chained. There
// is no bounds check: the caller's buffer must hold the whole text.
void put(char*& out, const char* text)
{
    while (*text)
        *out++ = *text++;
}

void putNumber(char*& out, long long value, int width)
{
    // A 64-bit magnitude has at most 20 decimal digits, so all of them fit.
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    // Negating as unsigned stays defined for the lowest long long, where a plain -value would
    // overflow.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits come out lowest first and are copied back in reverse below. The loop runs at least
    // once, so 0 still prints a digit. With width 2, the value 7 yields one digit and one pad,
    // "07".
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 23);
    if (negative)
        *out++ = '-';
    for (int pad = count; pad < width; ++pad)
        *out++ = '0';
    while (count > 0)
        *out++ = digits[--count];
}

// The civil UTC date of a day count since 1970-01-01 (no library call: gmtime is not signal-safe).
void civilFromDays(long long days, long long& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day is the last day of the
    // year and needs no special case. Day 0 becomes 719468, which is era 4, year 369 of it, day
    // 306 of that year, and ends as 1970-01-01.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so negative counts are
    // shifted first to round down: -1 must fall in era -1, not 0.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "<prefix>-YYYYMMDDTHHMMSSZ.crash.txt"
void formatName(char* out, const char* prefix, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // A time before 1970 leaves a negative remainder. For -1 second, day 0 and rest -1 become day
    // -1 and rest 86399, that is 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    put(out, prefix);
    *out++ = '-';
    putNumber(out, year, 4);
    putNumber(out, month, 2);
    putNumber(out, day, 2);
    *out++ = 'T';
    putNumber(out, rest / 3600, 2);
    putNumber(out, rest / 60 % 60, 2);
    putNumber(out, rest % 60, 2);
    put(out, "Z.crash.txt");
    *out = '\0';
}

void writeAll(int fd, const char* text, size_t length)
{
    // write may take only part of the text, so the rest is offered again. An error or a zero count
    // ends the loop, leaving a shorter report.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void handleFatalSignal(int signal)
{
    if (!g_handling) {
        g_handling = 1;
        char name[128];
        formatName(name, g_prefix, static_cast<long long>(::time(nullptr)));
        // O_EXCL refuses a name that exists, so a second crash within the same second cannot
        // overwrite the first report. If the open fails, the signal still takes its course.
        const int fd = ::openat(g_directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[kTextCapacity];
            char* out = line;
            put(out, "Fatal signal: ");
            put(out, signalName(signal));
            put(out, " (");
            putNumber(out, signal, 1);
            put(out, ")\n");
            writeAll(fd, line, size_t(out - line));
            writeAll(fd, g_header, g_headerLength);
            put(out = line, "\nBacktrace:\n");
            writeAll(fd, line, size_t(out - line));
            void* frames[128];
            const int count = ::backtrace(frames, 128);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The default course: the process ends with this signal (and a core dump where enabled).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

QString reportPrefix()
{
    return KavroAppStorage::isSupportApp() ? QStringLiteral("KavroSupport") : QStringLiteral("Kavro");
}

QString reportFileName(long long utcSeconds)
{
    char name[128];
    formatName(name, reportPrefix().toUtf8().constData(), utcSeconds);
    return QString::fromUtf8(name);
}

bool install(const QString& crashReportsDirectory, const QString& appVersion)
{
    if (!QDir().mkpath(crashReportsDirectory))
        return false;
    // The new folder is opened before the old descriptor is closed, so a failed call leaves an
    // earlier install working as it was.
    const int directory = ::open(QFile::encodeName(crashReportsDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    if (g_directory >= 0)
        ::close(g_directory);
    g_directory = directory;
    const QByteArray prefix = reportPrefix().toUtf8().left(sizeof g_prefix - 1);
    std::memcpy(g_prefix, prefix.constData(), size_t(prefix.size()));
    g_prefix[prefix.size()] = '\0';
    const QByteArray header = (QStringLiteral("Application: ") + KavroAppStorage::displayName() + QStringLiteral("\nVersion: ") + appVersion
                               + QStringLiteral("\nProcess: ") + QString::number(::getpid()) + u'\n')
                                  .toUtf8()
                                  .left(kTextCapacity - 1);
    // The header is written by length, not up to a terminator, so g_headerLength has to match what
    // is copied here.
    std::memcpy(g_header, header.constData(), size_t(header.size()));
    g_headerLength = size_t(header.size());

    // The first backtrace loads the unwinder (which allocates): never inside the handler.
    void* warm[4];
    ::backtrace(warm, 4);

    // A stack of its own, so a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    // An alternate stack is a per-thread setting: this one serves the thread that calls install().
    // The buffer is static because it must outlive this call.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    // Comes last, since the handler may run as soon as the first signal is registered.
    // SA_RESETHAND restores the default action on entry, so a repeat of the same signal ends the
    // process.
    struct sigaction action{};
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace kavro::FatalSignalHandler
