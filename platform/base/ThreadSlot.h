#pragma once

#include <pthread.h>

namespace platform {

// A value of its own for each thread, as thread_local gives, kept under a
// pthread key. For libraries that are loaded with dlopen: ThreadSanitizer's
// runtime mishandles the dynamic TLS blocks of such libraries and may abort
// the program on their first use from a thread. The value of a thread is
// made on its first use and freed when the thread ends.
template <typename T> class ThreadSlot
{
public:
    ThreadSlot() { ::pthread_key_create(&m_key, &destroy); }
    // Values of threads still running are left to the process's end.
    ~ThreadSlot() { ::pthread_key_delete(m_key); }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    T& get()
    {
        auto* value = static_cast<T*>(::pthread_getspecific(m_key));
        if (!value) {
            value = new T{};
            ::pthread_setspecific(m_key, value);
        }
        return *value;
    }

private:
    static void destroy(void* value) { delete static_cast<T*>(value); }

    pthread_key_t m_key{};
};

} // namespace platform
