#include "errors/ErrorReporter.h"

#include "platform/ProgramEnd.h"
#include "platform/widgets/MessageBox.h"

namespace errors {

void control_errores(const platform::Integer& number) {
    platform::showMessage(messageFor(number), ErrorTitle);
    platform::endProgram(1);
}

} // namespace errors
