#include "tools/devsim/GsmModemRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <csignal>

#include "tools/devsim/GsmModemEmulator.h"

namespace devsim {

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

const QStringList kActions = {"sms", "smspdu", "ring", "tones", "ussd", "silent",
                              "noprompt", "delfail", "nuls", "wait", "await"};

bool OnOff(const QString& v) { return v == QLatin1String("on"); }

}  // namespace

bool ParseGsmActions(const QString& text, QStringList* actions, QString* error) {
  int n = 0;
  for (QString line : text.split(QRegularExpression(QStringLiteral("[\n;]")))) {
    ++n;
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString& verb = words[0];
    bool ok = kActions.contains(verb);
    if (ok) {
      if (verb == "sms" || verb == "tones") ok = words.size() >= 3;
      else if (verb == "silent" || verb == "noprompt" || verb == "delfail")
        ok = words.size() == 2 && (words[1] == "on" || words[1] == "off");
      else if (verb == "nuls") ok = words.size() == 2 && words[1].toInt() > 0;
      else if (verb == "wait") ok = words.size() == 2 && words[1].toDouble(&ok) >= 0 && ok;
      else if (verb == "await") ok = words.size() == 2 || (words.size() == 3 && words[2].toDouble(&ok) > 0 && ok);
      else ok = words.size() >= 2;
      if (verb == "sms" && ok) ok = !DeliverPdu(words[1], words.mid(2).join(u' ')).isEmpty();
    }
    if (!ok) {
      if (error) *error = QStringLiteral("line %1: bad action \"%2\"").arg(n).arg(line);
      return false;
    }
    actions->append(line);
  }
  return true;
}

int RunGsmModem(const QStringList& args) {
  QTextStream out(stdout), err(stderr);
  QString text, link;
  bool exitWhenDone = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--scenario" && i + 1 < args.size()) {
      QFile f(args[++i]);
      if (!f.open(QIODevice::ReadOnly)) {
        err << "cannot read " << f.fileName() << ": " << f.errorString() << Qt::endl;
        return 1;
      }
      text += QString::fromUtf8(f.readAll()) + u'\n';
    } else if (a == "--do" && i + 1 < args.size()) {
      text += args[++i] + u'\n';
    } else if (a == "--link" && i + 1 < args.size()) {
      link = args[++i];
    } else if (a == "--exit") {
      exitWhenDone = true;
    } else {
      err << "usage: devsim gsm [--scenario FILE] [--do \"ACTIONS\"] [--link PATH] [--exit]" << Qt::endl;
      return 2;
    }
  }
  QStringList actions;
  QString error;
  if (!ParseGsmActions(text, &actions, &error)) {
    err << "scenario: " << error << Qt::endl;
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  GsmModemEmulator modem;
  if (!modem.Start(&error)) {
    err << "cannot open a pty: " << error << Qt::endl;
    return 1;
  }
  if (!link.isEmpty()) {
    QFile::remove(link);
    if (!QFile::link(modem.SlavePath(), link)) {
      err << "cannot make the link " << link << Qt::endl;
      return 1;
    }
  }
  out << "gsm " << modem.SlavePath() << Qt::endl;

  int shownCommands = 0, shownPdus = 0;
  auto report = [&] {
    const QStringList commands = modem.Commands();
    for (; shownCommands < commands.size(); ++shownCommands) out << "command " << commands[shownCommands] << Qt::endl;
    const QStringList pdus = modem.SentPdus();
    for (; shownPdus < pdus.size(); ++shownPdus) out << "sent " << pdus[shownPdus] << Qt::endl;
  };
  auto pause = [&](double seconds) {
    for (int ms = 0; ms < seconds * 1000 && !g_stop; ms += 50) {
      QThread::msleep(50);
      report();
    }
  };
  for (const QString& line : actions) {
    if (g_stop) break;
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    const QString rest = w.mid(1).join(u' ');
    if (w[0] == "sms") modem.StoreSms(DeliverPdu(w[1], w.mid(2).join(u' ')));
    else if (w[0] == "smspdu") modem.StoreSms(w[1].toLatin1());
    else if (w[0] == "ring") modem.Ring(w[1]);
    else if (w[0] == "tones" && !modem.SetCallTones(w[1], w.mid(2).join(u' ')))
      err << "cannot write " << w.mid(2).join(u' ') << Qt::endl;
    else if (w[0] == "ussd") modem.SetUssdAnswer(rest.toUtf8());
    else if (w[0] == "silent") modem.SetSilent(OnOff(w[1]));
    else if (w[0] == "noprompt") modem.SetPromptSilent(OnOff(w[1]));
    else if (w[0] == "delfail") modem.SetDeleteFails(OnOff(w[1]));
    else if (w[0] == "nuls") modem.SendNuls(w[1].toInt());
    else if (w[0] == "wait") pause(w[1].toDouble());
    else if (w[0] == "await") {
      // Until the console has sent a command line beginning with the text (60 s at most).
      const double limit = w.size() > 2 ? w[2].toDouble() : 60;
      auto seen = [&] {
        for (const QString& c : modem.Commands())
          if (c.startsWith(w[1], Qt::CaseInsensitive)) return true;
        return false;
      };
      double waited = 0;
      for (; !seen() && waited < limit && !g_stop; waited += 0.05) pause(0.05);
      if (!seen()) out << "timed out: ";
    }
    out << line << Qt::endl;
    report();
  }
  out << "done" << Qt::endl;
  while (!exitWhenDone && !g_stop) pause(0.2);
  report();
  modem.Stop();
  if (!link.isEmpty()) QFile::remove(link);
  return 0;
}

}  // namespace devsim
