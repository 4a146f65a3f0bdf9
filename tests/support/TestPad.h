#pragma once

#include "TfrmClient.h"
#include "WireClient.h"

#include <QSignalSpy>

#include <memory>

// A contestant program as a test drives it: a client.ini of its own, a host port, no question
// about a search at start.
inline std::unique_ptr<TfrmClient> makeTestPad(const QString &iniPath, quint16 port)
{
    TfrmClient::Options options;
    options.iniPath = iniPath;
    options.port = port;
    options.askToSearch = false;
    return std::make_unique<TfrmClient>(options);
}

// Logs the pad in on 127.0.0.1 with that number and team; whether the host admitted it.
inline bool connectTestPad(TfrmClient &pad, int number, const QString &team)
{
    pad.cbb_id->setCurrentIndex(number - 1);
    pad.UserName->setText(team);
    pad.server->setEditText(QStringLiteral("127.0.0.1"));
    QSignalSpy verdict(pad.AstaClient, &WireClient::loginVerdict);
    pad.btnConnectClick();
    return verdict.wait(5000) && verdict.last().at(0).toBool();
}
