#include "core/HashSlots.h"

namespace hubservice
{

HashSlots::HashSlots (int count)
    : available (count)
{
}

void HashSlots::acquire()
{
    std::unique_lock guard (lock);
    const auto ticket = nextTicket++;
    changed.wait (guard, [&] { return ticket == serving && available > 0; });
    --available;
    ++serving;
    changed.notify_all(); // the next ticket may find a place too
}

void HashSlots::release()
{
    {
        std::lock_guard guard (lock);
        ++available;
    }
    changed.notify_all();
}

} // namespace hubservice
