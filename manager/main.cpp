// Hallkeeper, the manager of the card room server.
#include <QApplication>

#include <csignal>

#include "manager/ManagerDialogs.h"
#include "manager/TManagerForm.h"

int main(int argc, char** argv) {
  // A program it runs (nft) that ends before reading its input must not end the manager.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Hallkeeper"));
  hallkeeper::ManagerDialogs dialogs;
  hallkeeper::TManagerForm form(dialogs);
  form.show();
  return app.exec();
}
