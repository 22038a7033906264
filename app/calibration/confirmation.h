#pragma once
// A yes/no question that does not hold up the event loop: the box is modal
// to its window, and what follows a "Yes" runs once it is answered. The
// device thread's results keep coming in meanwhile.

#include <QString>
#include <functional>

class QWidget;

namespace zorit::ui {

// The box is a child of parent named "MessageBoxQuestion"; onYes runs
// inside the handler guard, and nothing runs for "No" or a closed box.
void AskThenRun(QWidget& parent, const QString& title, const QString& question,
                std::function<void()> onYes);

}  // namespace zorit::ui
