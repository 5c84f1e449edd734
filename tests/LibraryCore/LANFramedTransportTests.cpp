// The LAN frame layer: framing and its limits, the incremental reader fed by a real peer on
// 127.0.0.1 (tools/frame-peer.py, written from the frame layout alone) with every way a stream goes
// wrong, and the socket duplex on a socket pair, a read interrupted by a signal included.
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANSocketDuplex.h"

#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Hands back the text of the transport error thrown by the call, or an empty string if it returned
// normally. Comparing against a text thus also proves that something was thrown. Other exception
// types pass through and fail the test.
QString transportErrorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LANFramedTransportError& error) {
        return error.description();
    }
    return {};
}

TEST(LANFramedTransport, FramesCarryTheirLengthBigEndian)
{
    EXPECT_EQ(LANFramedTransport::frame(""), QByteArray(4, '\0'));
    // The literal is split because "\x03abc" would read a, b and c as further hex digits; the
    // explicit 7 keeps the zero bytes from ending the array early.
    EXPECT_EQ(LANFramedTransport::frame("abc"), QByteArray("\x00\x00\x00\x03" "abc", 7));
    // The size is refused before a byte of the payload is touched.
    const char one = 0;
    // The view claims 536870913 bytes (0x20000001, one over the limit) but only one exists, so a
    // copy made before the size check would run past it.
    EXPECT_EQ(transportErrorText([&] { LANFramedTransport::frame(QByteArrayView(&one, 536870913)); }),
              u"LAN message too large (536870913 bytes)."_qs);
}

TEST(LANFrameReader, FramesComeWholeHoweverTheBytesArrive)
{
    LANFrameReader reader;
    const QByteArray stream = LANFramedTransport::frame("first") + LANFramedTransport::frame("second");
    // One byte per append, 9 + 10 = 19 calls, so both prefixes and payloads are split at every
    // possible place.
    for (char byte : stream)
        reader.append(QByteArrayView(&byte, 1));
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.takeFrame(), "first");
    EXPECT_EQ(reader.takeFrame(), "second");
    EXPECT_FALSE(reader.hasFrame());
    EXPECT_NO_THROW(reader.finish()) << "between frames the stream may end";

    // Lengths that must fail on the prefix alone. 0x80000000 shows that the length is read as
    // unsigned, 0x20000001 is one over the default limit, and 0x00500000 (5 MiB) would pass by
    // default but exceeds the 4 MiB given here.
    const struct {
        QByteArray prefix;
        quint32 limit;
        const char16_t* text;
    } refused[] = {
        {QByteArray(4, '\0'), LANFramedTransport::maxPayloadBytes, u"Invalid LAN frame length (0)."},
        {QByteArray("\x80\x00\x00\x00", 4), LANFramedTransport::maxPayloadBytes, u"Invalid LAN frame length (2147483648)."},
        {QByteArray("\x20\x00\x00\x01", 4), LANFramedTransport::maxPayloadBytes, u"Invalid LAN frame length (536870913)."},
        {QByteArray("\x00\x50\x00\x00", 4), 4194304, u"Invalid LAN frame length (5242880)."},
    };
    for (const auto& c : refused) {
        LANFrameReader limited(c.limit);
        EXPECT_EQ(transportErrorText([&] { limited.append(c.prefix); }), QString::fromUtf16(c.text));
        EXPECT_EQ(transportErrorText([&] { limited.append("more"); }), QString::fromUtf16(c.text)) << "out of step for good";
    }
    LANFrameReader exact(4194304);
    exact.append(QByteArray("\x00\x40\x00\x00", 4));
    EXPECT_EQ(exact.announcedLength(), 4194304u) << "the limit itself is allowed";
}

// What a reader made of one peer's stream: the frames, and how the stream ended.
struct PeerRun {
    QList<QByteArray> frames;
    QString ending; // the error's text; empty when this end closed after the frames it wanted
    // Stays -1 unless a length of 0x20000000 was announced.
    qsizetype capacityAfterPrefix = -1;
};

// Starts the peer script against a fresh local port and feeds its stream to a LANFrameReader until
// an error, a disconnect or the wanted number of frames. With framesWanted 0 only the first two
// end the run.
PeerRun runPeer(const QString& peerCase, int framesWanted, quint32 limit = LANFramedTransport::maxPayloadBytes)
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KAVRO_SOURCE_DIR "/tools/frame-peer.py"),
                                                    QString::number(server.serverPort()), peerCase});
    PeerRun run;
    bool done = false;
    LANFrameReader reader(limit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 30000));
    QTcpSocket* socket = server.nextPendingConnection();
    if (!socket)
        return run;
    // The first ending wins. The flag must be set before abort(), which emits disconnected at once
    // and so re-enters read and this lambda.
    const auto end = [&](const QString& text) {
        if (done)
            return;
        done = true;
        run.ending = text;
        socket->abort();
    };
    const auto read = [&] {
        if (done)
            return;
        try {
            reader.readAvailable(*socket);
        } catch (const LANFramedTransportError& error) {
            end(error.description());
            return;
        }
        // One read may deliver several frames, so all complete ones are drained.
        while (reader.hasFrame())
            run.frames.append(reader.takeFrame());
        if (reader.announcedLength() == 0x20000000u && run.capacityAfterPrefix < 0) {
            run.capacityAfterPrefix = reader.bufferCapacity();
            socket->write("x"); // tells the silent peer to go
        }
        if (framesWanted > 0 && run.frames.size() >= framesWanted)
            end({});
    };
    QObject::connect(socket, &QTcpSocket::readyRead, read);
    QObject::connect(socket, &QTcpSocket::disconnected, [&] {
        // Bytes still buffered at the disconnect are read first; otherwise finish() could report a
        // cut-off frame whose end had in fact arrived.
        read();
        end(transportErrorText([&] { reader.finish(); }));
    });
    // Data that came in before the connects above has already had its readyRead, so the first read
    // is made by hand.
    read();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << peerCase.toStdString();
    // waitForFinished returns false for a process that has already ended, hence the check of the
    // state first.
    EXPECT_TRUE(peer.state() == QProcess::NotRunning || peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peerCase.toStdString();
    return run;
}

TEST(LANFrameReader, ARealPeersStreamEndsWithTheLayersOwnWords)
{
    const QString closed = u"LAN connection closed before the full message arrived."_qs;
    QByteArray payload;
    // 300 is 0x012C, so the length fills two prefix bytes and a swapped order would show. The
    // values run 0 to 250, then 0 to 48.
    for (int i = 0; i < 300; ++i)
        payload.append(char(i % 251));

    PeerRun run = runPeer(u"bytewise"_qs, 1);
    EXPECT_EQ(run.frames, QList<QByteArray>{payload});
    EXPECT_EQ(run.ending, QString());

    run = runPeer(u"back-to-back"_qs, 2);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(run.frames, (QList<QByteArray>{"first", "two"}));

    EXPECT_EQ(runPeer(u"zero"_qs, 0).ending, u"Invalid LAN frame length (0)."_qs);
    EXPECT_EQ(runPeer(u"top-bit"_qs, 0).ending, u"Invalid LAN frame length (2147483648)."_qs);
    EXPECT_EQ(runPeer(u"half-prefix"_qs, 0).ending, closed);
    EXPECT_EQ(runPeer(u"mid-payload"_qs, 0).ending, closed);
    EXPECT_EQ(runPeer(u"too-big:5242880"_qs, 0, 4194304).ending, u"Invalid LAN frame length (5242880)."_qs);

    // 512 MiB announced, nothing sent: the reader holds next to nothing while it waits.
    run = runPeer(u"huge-silent"_qs, 0);
    // Without this check the initial -1 would satisfy the upper bound below even if the prefix
    // never arrived.
    EXPECT_GE(run.capacityAfterPrefix, 0);
    EXPECT_LT(run.capacityAfterPrefix, 65536);
    EXPECT_EQ(run.ending, closed);
}

// fds[0] goes to the duplex under test, which closes it; the fixture closes only fds[1], the
// peer's end.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    void peerWrite(const QByteArray& bytes) { ASSERT_EQ(::write(fds[1], bytes.constData(), size_t(bytes.size())), bytes.size()); }
    int fds[2] = {-1, -1};
};

TEST_F(SocketPair, TheDuplexCarriesFramesBothWaysAndClosesOnce)
{
    LANSocketDuplex duplex(fds[0]);
    // The reply is queued in the socket before the request is sent, so performRPC finds it waiting
    // and one thread can play both sides.
    peerWrite(LANFramedTransport::frame("reply"));
    EXPECT_EQ(duplex.performRPC("request"), "reply");
    QByteArray sent(11, '\0');
    ASSERT_EQ(::read(fds[1], sent.data(), 11), 11);
    EXPECT_EQ(sent, LANFramedTransport::frame("request"));

    peerWrite(QByteArray(4, '\0'));
    // Unlike LANFrameReader, the duplex can go on after a refused length: the next receive starts
    // at the following prefix.
    EXPECT_EQ(transportErrorText([&] { duplex.receiveFrame(); }), u"Invalid LAN frame length (0)."_qs);
    // Nine bytes are announced and three sent; shutting down the write side then gives the reader
    // an end of stream instead of a wait.
    peerWrite(QByteArray("\x00\x00\x00\x09" "abc", 7));
    ::shutdown(fds[1], SHUT_WR);
    EXPECT_EQ(transportErrorText([&] { duplex.receiveFrame(); }), u"LAN connection closed before the full message arrived."_qs);

    duplex.close();
    duplex.close();
    EXPECT_EQ(transportErrorText([&] { duplex.sendFrame("x"); }), u"LAN connection closed before the full message arrived."_qs);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "the descriptor is closed";
}

TEST_F(SocketPair, ASendToAPeerThatWentAwayIsAnErrorNotASignal)
{
    LANSocketDuplex duplex(fds[0]);
    ::close(fds[1]);
    // Keeps TearDown from closing the same number again, which might by then belong to another
    // descriptor.
    fds[1] = -1;
    // A SIGPIPE with its default action would end the whole test process here, so reaching the
    // comparison is part of the check.
    EXPECT_EQ(transportErrorText([&] { duplex.sendFrame(QByteArray(1 << 20, 'x')); }),
              u"LAN connection closed before the full message arrived."_qs);
}

// Global because the signal handler is a lambda without captures, which is what converts to a
// plain function pointer.
std::atomic<int> interruptions{0};

TEST_F(SocketPair, AReadASignalInterruptsIsTakenUpAgain)
{
    struct sigaction action {};
    action.sa_handler = [](int) { ++interruptions; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the blocked read returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    LANSocketDuplex duplex(fds[0]);
    std::atomic<pid_t> readerThread{0};
    QByteArray received;
    QString failure;
    std::thread reader([&] {
        readerThread = pid_t(::syscall(SYS_gettid));
        // Both results are written on this thread and read by the test only after join().
        failure = transportErrorText([&] { received = duplex.receiveFrame(); });
    });
    // Waits until the reader sits in read(2), between the halves of the length.
    const auto blockedInRead = [&] {
        QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(readerThread.load()));
        // On Linux the first field of this file is the number of the system call the thread is
        // blocked in, or "running". An id still 0 counts as not blocked yet.
        return readerThread != 0 && file.open(QIODevice::ReadOnly)
            && file.readAll().split(' ').value(0) == QByteArray::number(SYS_read);
    };
    // Half of the prefix 00 00 00 05: the reader has taken two bytes and must keep them across the
    // interruption.
    peerWrite(QByteArray("\x00\x00", 2));
    EXPECT_TRUE(QTest::qWaitFor(blockedInRead, 10000));
    const int before = interruptions;
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    // The handler must be seen to run first; otherwise the next wait could be satisfied by the
    // read that was not yet interrupted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return interruptions > before; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(blockedInRead, 10000)) << "reading again after the signal";
    peerWrite(QByteArray("\x00\x05" "hello", 7));
    reader.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(received, "hello");
}

} // namespace
} // namespace kavro
