/*
 * Turns the bench model into the controller's byte stream, one 10 ms step at a time. step()
 * settles whether the step is a drop, a pause or a normal one, encodes frames from the model's
 * present state, and only then lets advance() move the physics, the ticks and the run-over state.
 * Frames go through addFrame(), which may put fault bytes ahead of them. Both random generators
 * come from the one seed, and the order of draws from each decides the bytes, so moving a draw
 * changes the stream.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// A value in whole steps of perStep, held to what the wire field of type Field carries.
template <typename Field> Field wire(double value, double perStep) {
    // Rounds to the nearest step, so 11.104 V in steps of 0.01 goes out as 1110. Negative values
    // become 0 and large ones the field's maximum, because casting a double outside the field's
    // range is undefined.
    double steps = std::round(value / perStep);
    return static_cast<Field>(
        std::clamp(steps, 0.0, static_cast<double>(std::numeric_limits<Field>::max())));
}

// Independent streams for the frame kinds and for the faults, so that switching faults on does
// not change which frames are 64 and which 96.
constexpr std::uint64_t kFaultStream = 0x9E3779B97F4A7C15ULL;

} // namespace

Simulator::Simulator(const SimulatorParams& params)
    : m_params(params), m_model(params.dyno), m_kindRng(params.seed),
      m_faultRng(params.seed ^ kFaultStream) {}

// Assigning a fresh object resets every member at once, including both generators, a pause under
// way and a dropped connection.
void Simulator::startOver() {
    *this = Simulator(SimulatorParams(m_params));
}

bool Simulator::chance(double p) {
    // A fault that is switched off draws nothing, so it does not shift the random numbers the
    // other faults get.
    if (p <= 0.0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_faultRng) < p;
}

bool Simulator::runOver() const {
    // The wait at rest applies only to a full coast-down; with noCoast or coastTo the run is over
    // as soon as m_restSince is set. The 1e-9 absorbs rounding in times made of 0.01 s steps.
    const double wait = m_params.noCoast || m_params.coastTo > 0.0 ? 0.0 : m_params.restSeconds;
    return m_restSince >= 0.0 && m_model.state().time - m_restSince >= wait - 1e-9;
}

double Simulator::countedRpm() const {
    const DynoState& s = m_model.state();
    if (m_revolutions.empty())
        return s.rpm;
    // The front entry is as many steps old as the queue is long. With 5 entries and 1.5
    // revolutions gained since the front, that is 1.5 / 0.05 s * 60 = 1800 RPM.
    const double seconds = static_cast<double>(m_revolutions.size()) * kStepSeconds;
    return (s.revolutions - m_revolutions.front()) / seconds * 60.0;
}

MeasurementValues Simulator::sample() {
    const DynoState& s = m_model.state();
    MeasurementValues m;
    m.ticks = m_ticks;
    m.centivolts = wire<std::uint16_t>(s.busVoltage, 0.01);
    m.deciamps = wire<std::uint16_t>(s.batteryCurrent, 0.1);
    // Floored where the other fields are rounded: 1890 RPM goes out as 18.
    m.rpmHundreds = static_cast<std::uint16_t>(
        std::clamp(std::floor(countedRpm() / 100.0), 0.0,
                   static_cast<double>(std::numeric_limits<std::uint16_t>::max())));
    // One draw per measurement frame; a paused step sends no frame and uses up no draw.
    m.kind = std::bernoulli_distribution(0.5)(m_kindRng) ? kKindMeasurement96 : kKindMeasurement64;
    m.end = endByte();
    return m;
}

TruthRow Simulator::truth() const {
    const DynoState& s = m_model.state();
    TruthRow row;
    row.timeS = static_cast<double>(m_ticks) / 100.0;
    row.rpm = s.rpm;
    row.accelTorqueMNm = m_model.accelerationTorque() * 1000.0;
    row.rundownLossTorqueMNm = m_model.rundownLossTorque(m_model.omega()) * 1000.0;
    row.inputPowerW = s.busVoltage * s.batteryCurrent;
    row.motorCurrentA = s.motorCurrent;
    row.airgapTorqueMNm = m_model.airgapTorque() * 1000.0;
    row.throttle = s.throttle;
    // The battery's internal resistance is left out, since the logged voltage is the bus voltage.
    row.loggedResistanceOhm = s.windingResistance + m_params.dyno.controllerResistance;
    row.windingC = s.windingC;
    return row;
}

SettingsValues Simulator::settings() const {
    const DynoParams& p = m_params.dyno;
    SettingsValues s;
    // A settings value above 0 replaces the flywheel's own figure, so the frame can announce a
    // different flywheel from the one in flywheelRadiusMm and flywheelWeightG.
    s.radiusTenthsMm = wire<std::uint16_t>(
        p.settingsRadiusMm > 0.0 ? p.settingsRadiusMm : p.flywheelRadiusMm, 0.1);
    s.weightTenthsG = wire<std::uint16_t>(
        p.settingsWeightG > 0.0 ? p.settingsWeightG : p.flywheelWeightG, 0.1);
    s.neutralSteps = wire<std::uint8_t>(p.neutralTimingUs, 50.0);
    s.fullSteps = wire<std::uint8_t>(p.fullTimingUs, 50.0);
    s.intervalSteps = wire<std::uint8_t>(p.sampleIntervalMs, 10.0);
    return s;
}

std::uint8_t Simulator::endByte() {
    if (!chance(m_params.faults.badEndChance))
        return kFrameEnd;
    std::uint8_t wrong = kFrameEnd;
    // Draws again until the byte differs from the proper end, so a bad end is never right by
    // chance.
    while (wrong == kFrameEnd)
        wrong = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(m_faultRng));
    return wrong;
}

void Simulator::addLineFaults(SimStep& out) {
    const FaultParams& f = m_params.faults;
    if (chance(f.garbageChance)) {
        int count =
            std::uniform_int_distribution<int>(1, std::max(1, f.garbageMaxBytes))(m_faultRng);
        std::uniform_int_distribution<int> anyByte(0, 255);
        for (int i = 0; i < count; ++i) {
            auto b = static_cast<std::uint8_t>(anyByte(m_faultRng));
            // At the start of a step the byte before is the last one of an earlier step, so a
            // header pair cannot form across the step boundary either.
            std::uint8_t before = out.bytes.empty() ? m_lastByte : out.bytes.back();
            while (b == kHeader1 && before == kHeader0)
                b = static_cast<std::uint8_t>(anyByte(m_faultRng));
            out.bytes.push_back(b);
        }
    }
    if (chance(f.strayChance)) {
        if (std::bernoulli_distribution(0.5)(m_faultRng)) {
            int count = std::uniform_int_distribution<int>(1, 3)(m_faultRng);
            out.bytes.insert(out.bytes.end(), static_cast<std::size_t>(count), kHeader0);
        } else {
            std::uint8_t foreign = kHeader0;
            // Neither header byte will do here: kHeader1 would complete a header, and kHeader0
            // would repeat what the other branch sends.
            while (foreign == kHeader0 || foreign == kHeader1)
                foreign = static_cast<std::uint8_t>(
                    std::uniform_int_distribution<int>(0, 255)(m_faultRng));
            out.bytes.push_back(kHeader0);
            out.bytes.push_back(foreign);
        }
    }
}

void Simulator::addFrame(SimStep& out, SentFrame frame, const FrameBytes& bytes) {
    addLineFaults(out);
    // Taken after the faults are in, so the offset points at the frame's first byte and not at the
    // noise.
    frame.offset = out.bytes.size();
    out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.begin() + frame.length);
    out.frames.push_back(frame);
}

void Simulator::advance() {
    // A 50 ms interval gives 5 steps. One that rounds to 0 leaves the queue empty, and
    // countedRpm() then returns the exact speed.
    const std::size_t countSteps = static_cast<std::size_t>(
        std::max(0L, std::lround(m_params.dyno.sampleIntervalMs / 1000.0 / kStepSeconds)));
    // Pushed before the model moves, so each entry is the count at the start of its step.
    m_revolutions.push_back(m_model.state().revolutions);
    m_model.advance(kStepSeconds);
    while (m_revolutions.size() > countSteps)
        m_revolutions.pop_front();
    // The ticks wrap to 0 after kMaxTicks, while m_steps keeps counting for the settings schedule
    // and the drop time.
    m_ticks = m_ticks >= kMaxTicks ? 0 : m_ticks + 1;
    ++m_steps;
    const DynoState& s = m_model.state();
    m_peakRpm = std::max(m_peakRpm, s.rpm);
    const bool closed = m_model.throttleClosedForGood();
    bool ending = closed && s.rpm <= 0.0;
    if (m_params.noCoast)
        ending = closed;
    else if (m_params.coastTo > 0.0)
        ending = closed && s.rpm <= m_params.coastTo * m_peakRpm;
    if (ending) {
        if (m_restSince < 0.0)
            m_restSince = s.time;
    } else {
        // The ending condition has to hold without a break; otherwise the wait begins anew.
        m_restSince = -1.0;
    }
    // Only the bench starts over. Ticks, steps and generators run on, so the stream continues
    // without a jump back in time.
    if (m_params.repeat && runOver()) {
        m_model = DynoModel(m_params.dyno);
        m_restSince = -1.0;
        m_peakRpm = 0.0;
        m_revolutions.clear();
    }
}

SimStep Simulator::step() {
    SimStep out;
    if (m_dropped) {
        out.connectionDropped = true;
        return out;
    }
    const FaultParams& f = m_params.faults;
    bool dropNow = f.dropAfterSeconds >= 0.0 && streamSeconds() >= f.dropAfterSeconds - 1e-9;

    // No draw is made while a pause is running, so pauses cannot overlap or be extended.
    if (m_pauseSteps == 0 && !dropNow && chance(f.pauseChance)) {
        double seconds = std::uniform_real_distribution<double>(
            f.pauseMinSeconds, std::max(f.pauseMinSeconds, f.pauseMaxSeconds))(m_faultRng);
        m_pauseSteps = std::max(1, static_cast<int>(std::lround(seconds / kStepSeconds)));
    }
    // Physics and ticks move on in silence, so the next frame's ticks show the gap. A settings
    // frame due during the pause is not sent later. A drop that falls due overrides the pause.
    if (m_pauseSteps > 0 && !dropNow) {
        --m_pauseSteps;
        advance();
        return out;
    }

    if (m_steps % kStepsPerSettingsFrame == 0 && !dropNow) {
        SentFrame frame;
        frame.kind = SentFrame::Kind::Settings;
        frame.settings = settings();
        frame.settings.end = endByte();
        addFrame(out, frame, encodeSettings(frame.settings));
    }
    SentFrame frame;
    frame.kind = SentFrame::Kind::Measurement;
    frame.measurement = sample();
    // The drop comes in the middle of a frame: addFrame() copies only these first 6 bytes.
    if (dropNow)
        frame.length = 6;
    addFrame(out, frame, encodeMeasurement(frame.measurement));
    m_lastByte = out.bytes.back();
    if (dropNow) {
        m_dropped = true;
        out.connectionDropped = true;
        return out;
    }
    // Must come before advance(), so that the row describes the same state and ticks as the frame
    // just sent.
    out.truth = truth();
    advance();
    return out;
}

} // namespace sim
