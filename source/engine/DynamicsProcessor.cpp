#include "engine/DynamicsProcessor.h"

#include <cmath>

DynamicsProcessor::DynamicsProcessor()
{
    updateCoefficients();
}

void DynamicsProcessor::updateCoefficients()
{
    detector.setAttackTime (attackTime);
    detector.setReleaseTime (releaseTime);
}

float DynamicsProcessor::curveGain (double sideChain)
{
    const double env = detector.process (sideChain);
    const double level = env > 0.0 ? std::max (-100.0, 20.0 * std::log10 (env)) : -100.0;
    const float x = static_cast<float> (level - thresholdDb);

    const float s = static_cast<float> (1.0 / ratio - 1.0);
    const float h = static_cast<float> (kneeDb / 2.0);
    const float w = static_cast<float> (kneeDb);

    float y = 0.0f;

    if (mode == 0)
    {
        if (x <= -h)
            y = 0.0f;
        else if (x <= h)
            y = (x + h) * (x + h) * s / 2.0f / w;
        else
            y = s * x;
    }
    else if (mode == 1)
    {
        if (x >= h)
            y = 0.0f;
        else if (x >= -h)
            y = (x - h) * (x - h) * (-s / 2.0f) / w;
        else
            y = s * x;
    }
    else
    {
        if (x >= h)
            y = 0.0f;
        else if (x >= -h)
            y = (x - h) * (x - h) * (-2.5f * s) / w;
        else
            y = 5.0f * s * x;
    }

    gainChangeDb = y;

    // 10^0 is exactly 1: samples the curve leaves alone (the usual case outside the knee) skip the pow call.
    if (y == 0.0f)
        return 1.0f;

    return y > -100.0f ? std::pow (10.0f, y / 20.0f) : 0.0f;
}

double DynamicsProcessor::computeGain (double sideChain)
{
    const float g = curveGain (sideChain);
    return mode == 0 ? static_cast<double> (g) : static_cast<double> (1.0f / g);
}

double DynamicsProcessor::processSample (double sideChain, double input)
{
    const float g = curveGain (sideChain);
    return mode == 0 ? input * g : input / g;
}
