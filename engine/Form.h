#pragma once
/*  Forms: the skeleton of a piece, an ordered list of sections.

    Seccion  one section (bars, transposition, texture level, soloist, dynamics,
             tempo, metre, mode); a section made without values is "A", 8 bars,
             balanced texture, no soloist.
    Form     a name and its sections; the one-line text form of the sections is
             stored in projects and recipes.
*/
#include <string>
#include <vector>

namespace engine
{
struct Seccion
{
    std::string name = "A";
    int bars = 8;
    int transp = 0;
    int intensity = 1;
    int solo = -1;
    int dyn = 0;
    int tempo = 0;
    int meterNum = 0;
    int meterDen = 0;
    int tonalidad = 0;
};

struct Form
{
    std::string name;
    std::vector<Seccion> sections;
};
}
