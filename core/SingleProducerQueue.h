#pragma once

#include <atomic>
#include <utility>

// A linked queue for one producer thread and one consumer thread. The consumer only moves the
// divider past what it has copied; the producer frees the nodes the consumer has passed, so nothing
// is freed while it is still being read.
template <typename Payload>
class SingleProducerQueue
{
public:
    SingleProducerQueue()
    {
        first = new Node();
        divider.store (first);
        last.store (first);
    }

    ~SingleProducerQueue()
    {
        while (first != nullptr)
        {
            auto* next = first->next;
            delete first;
            first = next;
        }
    }

    // Producer side.
    void push (Payload payload)
    {
        auto* node = new Node { std::move (payload), nullptr };
        last.load()->next = node;
        last.store (node);

        while (first != divider.load())
        {
            auto* consumed = first;
            first = first->next;
            delete consumed;
        }
    }

    // Consumer side: copies the oldest waiting payload; false when there is none.
    bool pop (Payload& out)
    {
        auto* d = divider.load();
        if (d == last.load())
            return false;
        auto* next = d->next;
        out = next->payload;
        divider.store (next);
        return true;
    }

    bool isEmpty() const { return divider.load() == last.load(); }

private:
    struct Node
    {
        Payload payload {};
        Node* next = nullptr;
    };

    Node* first = nullptr;
    std::atomic<Node*> divider { nullptr };
    std::atomic<Node*> last { nullptr };

    SingleProducerQueue (const SingleProducerQueue&) = delete;
    SingleProducerQueue& operator= (const SingleProducerQueue&) = delete;
};
