// A channel for one value between two threads: the receiver waits until the
// sender sends, or until the sender is gone without sending (then it gets
// nothing). The launcher asks its questions and signals its window through
// such channels.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ostrel {

template <class T>
class OneShot {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<T> value;
        bool closed = false;  // sent, or the sender is gone
    };

public:
    class Sender {
    public:
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                close();
                shared_ = std::move(other.shared_);
            }
            return *this;
        }
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() { close(); }

        // Sends the value and lets the sender go; only the first send counts.
        void send(T value) {
            if (!shared_) return;
            {
                std::lock_guard<std::mutex> held(shared_->lock);
                if (!shared_->closed) shared_->value = std::move(value);
                shared_->closed = true;
            }
            shared_->changed.notify_all();
            shared_.reset();
        }

    private:
        friend class OneShot;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        void close() {
            if (!shared_) return;
            {
                std::lock_guard<std::mutex> held(shared_->lock);
                shared_->closed = true;
            }
            shared_->changed.notify_all();
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        // Waits without a time limit: the value, or nothing when the sender
        // was dropped without sending.
        std::optional<T> receive() {
            std::unique_lock<std::mutex> held(shared_->lock);
            shared_->changed.wait(held, [&] { return shared_->closed; });
            return std::move(shared_->value);
        }

    private:
        friend class OneShot;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace ostrel
