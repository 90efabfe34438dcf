#include "SidebarGrain.h"

#include <cstdint>

namespace {

// A 64-bit linear congruential generator; each draw is its top 53 bits as a double in [0, 1).
class Lcg
{
public:
    double draw()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 11) / double(1ULL << 53);
    }

private:
    std::uint64_t m_state = 0x12345678abcdef01ULL;
};

QList<GrainDot> makeDots()
{
    Lcg random;
    QList<GrainDot> dots;
    dots.reserve(500);
    for (int i = 0; i < 500; ++i) {
        GrainDot dot;
        dot.x = random.draw();
        dot.y = random.draw();
        dot.a = random.draw() * 0.06 + 0.02;
        dots.append(dot);
    }
    return dots;
}

} // namespace

const QList<GrainDot>& sidebarGrainDots()
{
    static const QList<GrainDot> dots = makeDots();
    return dots;
}
