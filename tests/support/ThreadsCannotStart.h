#pragma once

#include <pthread.h>

#include <cstddef>

namespace testkit {

// While one lives, no new thread can start: each would ask for a stack larger than the address
// space (threads created with their own stack size are not affected).
class ThreadsCannotStart {
public:
    ThreadsCannotStart()
    {
        pthread_getattr_default_np(&m_normal);
        pthread_attr_t huge;
        pthread_getattr_default_np(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotStart()
    {
        pthread_setattr_default_np(&m_normal);
        pthread_attr_destroy(&m_normal);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t m_normal;
};

} // namespace testkit
