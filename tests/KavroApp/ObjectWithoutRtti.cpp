// Compiled with -fno-rtti (see CMakeLists.txt): the class's vtable here carries no type info.
#include "KavroApp/ObjectWithoutRtti.h"

namespace kavro::test {
namespace {

class ObjectWithoutRtti final : public QObject {
public:
    ~ObjectWithoutRtti() override;
};

ObjectWithoutRtti::~ObjectWithoutRtti() = default;

} // namespace

std::unique_ptr<QObject> makeObjectWithoutRtti()
{
    return std::make_unique<ObjectWithoutRtti>();
}

} // namespace kavro::test
