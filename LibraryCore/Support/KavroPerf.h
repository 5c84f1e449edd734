// Timing and information lines for diagnostics, written to the "kavro.perf" logging category;
// in the support build each line also goes to KavroSupportLog. Stateless; any thread.
#pragma once

#include <chrono>
#include <functional>
#include <type_traits>
#include <QFuture>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

namespace kavro {

Q_DECLARE_LOGGING_CATEGORY(kavroPerfLog)

namespace KavroPerf {

// Writes the message at info level; in the support build also to the support log (category "Perf").
void info(const QString& message);

// Text from outside (a peer's bytes a parse error echoes) as part of one log line: line breaks,
// other control characters and backslashes escaped (\n, \x1b, \\), cut to maxLength characters
// with "…".
QString escapedForLog(QStringView text, qsizetype maxLength);

// "label: 12.3ms" — the elapsed milliseconds rounded to one decimal.
QString measurementMessage(QStringView label, double elapsedMilliseconds);
// Logs a finished measurement as info() does.
void logMeasurement(QStringView label, double elapsedMilliseconds);

namespace detail {
inline double nowMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

template <typename F> struct FutureResult;
template <typename T> struct FutureResult<QFuture<T>> { using type = T; };
} // namespace detail

// Runs the body and logs how long it took. When the body throws, the exception passes on
// and nothing is logged. Returns what the body returns.
template <typename Body>
decltype(auto) measure(QStringView label, Body&& body)
{
    const double start = detail::nowMilliseconds();
    if constexpr (std::is_void_v<std::invoke_result_t<Body&&>>) {
        std::invoke(std::forward<Body>(body));
        logMeasurement(label, detail::nowMilliseconds() - start);
    } else {
        decltype(auto) result = std::invoke(std::forward<Body>(body));
        logMeasurement(label, detail::nowMilliseconds() - start);
        return result;
    }
}

// The same for a body that returns a QFuture: timed from before the call until the future
// finishes. A failed or cancelled future logs nothing; the returned future carries the body's
// result or exception.
template <typename Body>
auto measureAsync(QString label, Body&& body)
{
    const double start = detail::nowMilliseconds();
    auto future = std::invoke(std::forward<Body>(body));
    using Future = decltype(future);
    return future.then(QtFuture::Launch::Sync, [label = std::move(label), start](Future finished) {
        // Reading the result rethrows the body's exception, which the returned future then holds.
        if constexpr (std::is_void_v<typename detail::FutureResult<Future>::type>) {
            finished.waitForFinished();
            logMeasurement(label, detail::nowMilliseconds() - start);
        } else {
            auto result = finished.result();
            logMeasurement(label, detail::nowMilliseconds() - start);
            return result;
        }
    });
}

} // namespace KavroPerf

} // namespace kavro
