#pragma once
/*  The eight marks of an arrangement and their weighted total, all 0..1. */

namespace engine
{
struct ArrangementQuality
{
    double total = 0.0;
    double claridad = 0.0;
    double densidad = 0.0;
    double equilibrioRegistro = 0.0;
    double cobertura = 0.0;
    double articulacion = 0.0;
    double desarrollo = 0.0;
    double polifonia = 0.0;
    double familias = 0.0;
};
}
