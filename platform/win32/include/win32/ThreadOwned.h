#pragma once
// An object of each thread, made on the thread's first use and destroyed when the thread ends.
// A thread_local object with a destructor has the C library register that destructor at the
// object's first use on a thread, and the C library ends the process when that registration
// finds no memory; here the first use fails with std::bad_alloc, as any allocation does, and
// the one who called it handles that. Keep one at namespace scope (its key is made before
// main); it is never destroyed. The main thread's object lives until the process ends.
#include <pthread.h>

#include <memory>
#include <new>

namespace win32 {

template <typename T>
class ThreadOwned {
public:
    ThreadOwned() {
        if (pthread_key_create(&m_key, [](void* object) { delete static_cast<T*>(object); }) != 0) m_key = kNoKey;
    }
    ThreadOwned(const ThreadOwned&) = delete;
    ThreadOwned& operator=(const ThreadOwned&) = delete;

    // The calling thread's object; made now if the thread has none yet.
    T& Get() {
        if (m_key == kNoKey) throw std::bad_alloc();
        if (void* object = pthread_getspecific(m_key)) return *static_cast<T*>(object);
        auto made = std::make_unique<T>();
        if (pthread_setspecific(m_key, made.get()) != 0) throw std::bad_alloc();
        return *made.release();
    }

    // The calling thread's object; null when it has none.
    T* Find() const { return m_key == kNoKey ? nullptr : static_cast<T*>(pthread_getspecific(m_key)); }

private:
    static constexpr pthread_key_t kNoKey = static_cast<pthread_key_t>(-1);
    pthread_key_t m_key = kNoKey;
};

}  // namespace win32
