#pragma once

#include "Clock.h"
#include "FakeConsole.h"
#include "HostCore.h"
#include "IniFile.h"
#include "RushIni.h"
#include "TestContestant.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

// A real host without its window: settings in a temporary folder, the host core with its
// network service on an ephemeral loopback port, a hand-set clock and a recording console.
struct TestHost
{
    // webPort: the web port to open (0 for an ephemeral one), none by default.
    explicit TestHost(Clock *clockOverride = nullptr, std::optional<quint16> webPort = std::nullopt)
        : ini(dir.filePath(QStringLiteral("Rush.ini"))),
          core(ini, console, clockOverride ? *clockOverride : clock, 0, timer), referee(core.referee()),
          service(core.service()), rush(core.rush)
    {
        console.settings = &ini;
        core.setLocalAddressLookup([](QString &a) {
            a = QStringLiteral("127.0.0.1");
            return true;
        });
        RushIni::write(ini, RushIni::IpAddress, QStringLiteral("127.0.0.1"));
        core.setWebPort(webPort);
        core.ToggleService();
    }

    quint16 port() const { return service.serverPort(); }

    // A contestant connection that has logged in, or null when the host refused it.
    std::unique_ptr<TestContestant> join(const QString &userName)
    {
        auto c = std::make_unique<TestContestant>(port(), userName);
        if (!c->logIn())
            return nullptr;
        return c;
    }

    // Sends a buzz and waits until the host has handled it.
    bool buzz(TestContestant &c, int msgId, const QString &text = {})
    {
        QSignalSpy handled(&service.ServerSocket, &WireServer::codedMessage);
        c.buzz(msgId, text);
        return handled.wait(5000);
    }

    // The result cell of a contestant's row.
    QString result(const QString &userName) const
    {
        for (const UserRow &row : service.UserDataSet.rows()) {
            if (row.Username == userName)
                return row.ApplicationName;
        }
        return QStringLiteral("<no row>");
    }

    QTemporaryDir dir;
    IniFile ini;
    FakeConsole console;
    ManualClock clock;
    QTimer timer;
    HostCore core;
    RushReferee &referee;
    TServerDM &service;
    RushControl &rush;
};
