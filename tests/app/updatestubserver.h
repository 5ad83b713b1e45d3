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

#include <gtest/gtest.h>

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
