// A stand-in for the update service on a free loopback port: it records
// each request's head and answers it the way a test asks (or not at all).
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

namespace updatestub {

using Responder = std::function<void(QTcpSocket* socket)>;

// A complete response; the connection closes once it is written.
inline Responder respond(int status, const QByteArray& body, bool withLength = true,
                         const QByteArray& extraHeaders = QByteArray())
{
    return [=](QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Status") + "\r\n"
                          + "Content-Type: application/json\r\nConnection: close\r\n" + extraHeaders;
        if (withLength) {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        socket->write(head + "\r\n" + body);
        socket->disconnectFromHost();
    };
}

inline QByteArray updateReply(const QByteArray& version, const QByteArray& info)
{
    return R"({"code":0,"data":{"updateVersion":")" + version + R"(","updateInfo":")" + info + R"("}})";
}

// data as a complete gzip body.
inline QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(out.size() - static_cast<int>(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

// A gzip body of zero bytes inflating to about the given number of MiB:
// one compressed MiB, after a full flush independent of what came before,
// repeated. The trailer never comes; the body is cut off by the close.
inline QByteArray gzipBomb(int inflatedMiB)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray zeros(1 << 20, '\0');
    auto compressOneMiB = [&] {
        QByteArray out(64 * 1024, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
        EXPECT_EQ(stream.avail_in, 0u);
        out.truncate(out.size() - static_cast<int>(stream.avail_out));
        return out;
    };
    QByteArray body = compressOneMiB();
    const QByteArray repeated = compressOneMiB();
    deflateEnd(&stream);
    body.reserve(body.size() + repeated.size() * inflatedMiB);
    for (int i = 1; i < inflatedMiB; ++i) {
        body += repeated;
    }
    return body;
}

// A status line, then header lines every few milliseconds for as long as
// the connection lasts: the head never ends.
inline Responder endlessHeaders()
{
    return [](QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\n");
        auto* ticker = new QTimer(socket);
        auto next = std::make_shared<int>(0);
        QObject::connect(ticker, &QTimer::timeout, socket, [socket, next] {
            // Only what the peer has taken: the buffer does not grow without end.
            if (socket->bytesToWrite() < (1 << 20)) {
                QByteArray lines;
                for (int i = 0; i < 1000; ++i) {
                    lines += "X-Filler-" + QByteArray::number((*next)++) + ": endless\r\n";
                }
                socket->write(lines);
            }
        });
        ticker->start(2);
    };
}

// A complete head of count header lines before a small body.
inline Responder manyHeaders(int count)
{
    return [count](QTcpSocket* socket) {
        const QByteArray body = updateReply("2.0.1", "many");
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        head.reserve(count * 24);
        for (int i = 0; i < count; ++i) {
            head += "X-Many-" + QByteArray::number(i) + ": header\r\n";
        }
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        socket->write(head + body);
    };
}

// Interim "100 Continue" answers every few milliseconds, never the answer.
inline Responder endlessContinues()
{
    return [](QTcpSocket* socket) {
        auto* ticker = new QTimer(socket);
        QObject::connect(ticker, &QTimer::timeout, socket, [socket] {
            if (socket->bytesToWrite() < (1 << 20)) {
                QByteArray answers;
                for (int i = 0; i < 1000; ++i) {
                    answers += "HTTP/1.1 100 Continue\r\n\r\n";
                }
                socket->write(answers);
            }
        });
        ticker->start(2);
    };
}

// Holds the connection open and says nothing.
inline Responder silent()
{
    return [](QTcpSocket*) {};
}

class Server {
public:
    explicit Server(Responder responder) : responder(std::move(responder))
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    const bool complete = received->contains("\r\n\r\n");
                    *received += socket->readAll();
                    if (!complete && received->contains("\r\n\r\n")) {
                        requests.append(received->left(received->indexOf("\r\n\r\n")));
                        this->responder(socket);
                    }
                });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    Responder responder;
    QList<QByteArray> requests;
};

// A port nothing listens on.
inline quint16 closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace updatestub
