// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <memory>
#include <utility>

// One replaceable service (time, randomness, dialogs, shell, ...). The program uses the real
// implementation, created on first use; tests install a fake with ScopedSeam.
template <class Interface> class Seam {
public:
    static Interface& get() {
        auto& s = slot();
        if (!s)
            s = makeDefault();
        return *s;
    }
    // Puts p in place and hands back what was there (possibly null).
    static std::unique_ptr<Interface> install(std::unique_ptr<Interface> p) {
        std::swap(slot(), p);
        return p;
    }

private:
    static std::unique_ptr<Interface>& slot() {
        static std::unique_ptr<Interface> s;
        return s;
    }
    // Defined next to each real implementation.
    static std::unique_ptr<Interface> makeDefault();
};

// Installs a fake for the lifetime of a scope and puts the previous service back afterwards.
template <class Interface, class Fake = Interface> class ScopedSeam {
public:
    template <class... Args>
    explicit ScopedSeam(Args&&... args)
        : fake_(new Fake(std::forward<Args>(args)...)),
          previous_(Seam<Interface>::install(std::unique_ptr<Interface>(fake_))) {}
    ~ScopedSeam() { Seam<Interface>::install(std::move(previous_)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;
    Fake& operator*() const { return *fake_; }
    Fake* operator->() const { return fake_; }

private:
    Fake* fake_; // owned by the seam while installed
    std::unique_ptr<Interface> previous_;
};
