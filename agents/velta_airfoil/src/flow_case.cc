#include "flow_case.h"

#include <cmath>
#include <numbers>

#include "foam_file.h"
#include "grading.h"

namespace airfoil {
namespace {

std::string vector_text(double x, double y, double z) {
  return "(" + number_text(x) + " " + number_text(y) + " " + number_text(z) + ")";
}

// A field file with the boundary conditions on the mesh's four patches.
std::string field_file(const std::string& foam_class, const std::string& name,
                       const std::string& dimensions, const std::string& internal,
                       const std::string& farfield, const std::string& wall) {
  return foam_header(foam_class, name, "0") + "dimensions      " + dimensions +
         ";\n\ninternalField   uniform " + internal +
         ";\n\nboundaryField\n{\n    farfield\n    {\n" + farfield + "    }\n    airfoil\n    {\n" +
         wall +
         "    }\n    front\n    {\n        type            empty;\n    }\n"
         "    back\n    {\n        type            empty;\n    }\n}\n";
}

std::string freestream_bc(const std::string& value) {
  return "        type            freestream;\n        freestreamValue uniform " + value + ";\n";
}

std::string control_dict(const FlowConditions& flow) {
  const double a = flow.aoa_deg * std::numbers::pi / 180;
  return foam_header("dictionary", "controlDict", "system") +
         "application     simpleFoam;\nstartFrom       startTime;\nstartTime       0;\n"
         "stopAt          endTime;\nendTime         " + std::to_string(flow.iterations) +
         ";\ndeltaT          1;\nwriteControl    timeStep;\nwriteInterval   " +
         std::to_string(flow.iterations) +
         ";\npurgeWrite      0;\nwriteFormat     ascii;\nwritePrecision  8;\n"
         "writeCompression off;\ntimeFormat      general;\ntimePrecision   6;\n"
         "runTimeModifiable true;\n\n"
         "functions\n{\n"
         "    forceCoeffs\n    {\n"
         "        type            forceCoeffs;\n"
         "        libs            (\"libforces.so\");\n"
         "        writeControl    timeStep;\n        writeInterval   1;\n"
         "        log             false;\n"
         "        patches         (airfoil);\n"
         "        rho             rhoInf;\n        rhoInf          1;\n"
         "        liftDir         " + vector_text(-std::sin(a), std::cos(a), 0) + ";\n" +
         "        dragDir         " + vector_text(std::cos(a), std::sin(a), 0) + ";\n" +
         "        CofR            " + vector_text(0.25 * flow.chord, 0, 0) + ";\n" +
         // Seen from +z with the flow along +x, nose-up rotation is clockwise.
         "        pitchAxis       (0 0 -1);\n"
         "        magUInf         " + number_text(flow.speed()) + ";\n" +
         "        lRef            " + number_text(flow.chord) + ";\n" +
         "        Aref            " + number_text(flow.chord * flow.span) + ";\n" +
         "    }\n"
         "    settled\n    {\n"
         "        type            runTimeControl;\n"
         "        libs            (\"libutilityFunctionObjects.so\");\n"
         "        conditions\n        {\n"
         "            coefficients\n            {\n"
         "                type            average;\n"
         "                functionObject  forceCoeffs;\n"
         "                fields          (Cl Cd CmPitch);\n"
         "                tolerance       " + number_text(flow.settle_tolerance) + ";\n" +
         "                window          " + std::to_string(flow.averaging_window) + ";\n" +
         "                windowType      exact;\n"
         "            }\n        }\n    }\n"
         "    yPlus\n    {\n"
         "        type            yPlus;\n"
         "        libs            (\"libfieldFunctionObjects.so\");\n"
         "        writeControl    writeTime;\n"
         "    }\n"
         "}\n";
}

std::string fv_solution(const FlowConditions& flow) {
  const std::string tol = number_text(flow.residual_tolerance);
  return foam_header("dictionary", "fvSolution", "system") +
         "solvers\n{\n"
         "    p\n    {\n        solver          GAMG;\n        smoother        GaussSeidel;\n"
         "        tolerance       1e-8;\n        relTol          0.05;\n    }\n"
         "    \"(U|nuTilda|k|omega)\"\n    {\n        solver          smoothSolver;\n"
         "        smoother        GaussSeidel;\n        nSweeps         2;\n"
         "        tolerance       1e-10;\n        relTol          0.1;\n    }\n}\n\n"
         "SIMPLE\n{\n    nNonOrthogonalCorrectors 0;\n    consistent      yes;\n"
         "    residualControl\n    {\n        p               " + tol +
         ";\n        U               " + tol + ";\n        \"(nuTilda|k|omega)\" " + tol +
         ";\n    }\n}\n\n"
         // SIMPLEC (consistent) takes the pressure unrelaxed and converges an
         // airfoil in far fewer iterations than classic SIMPLE.
         "relaxationFactors\n{\n    equations\n    {\n        U               0.9;\n"
         "        \"(nuTilda|k|omega)\" 0.8;\n    }\n}\n";
}

}  // namespace

std::string model_name(TurbulenceModel model) {
  return model == TurbulenceModel::kKOmegaSST ? "kOmegaSST" : "SpalartAllmaras";
}

std::map<std::string, double> freestream_turbulence(const FlowConditions& flow) {
  const double nu = flow.nu();
  if (flow.model == TurbulenceModel::kSpalartAllmaras) {
    const double nu_tilda = flow.nu_tilda_ratio * nu;
    // nut = nuTilda fv1, fv1 = chi^3 / (chi^3 + cv1^3), chi = nuTilda / nu.
    const double chi3 = std::pow(flow.nu_tilda_ratio, 3);
    return {{"nuTilda", nu_tilda}, {"nut", nu_tilda * chi3 / (chi3 + std::pow(7.1, 3))}};
  }
  const double k = 1.5 * std::pow(flow.turbulence_intensity * flow.speed(), 2);
  const double omega = k / (nu * flow.viscosity_ratio);
  return {{"k", k}, {"omega", omega}, {"nut", k / omega}};
}

std::map<std::string, std::string> flow_case_files(const FlowConditions& flow) {
  const double a = flow.aoa_deg * std::numbers::pi / 180;
  const std::string u_inf = vector_text(flow.speed() * std::cos(a), flow.speed() * std::sin(a), 0);
  const auto turbulence = freestream_turbulence(flow);
  std::map<std::string, std::string> files;
  files["0/U"] = field_file(
      "volVectorField", "U", "[0 1 -1 0 0 0 0]", u_inf,
      "        type            freestreamVelocity;\n        freestreamValue uniform " + u_inf +
          ";\n",
      "        type            noSlip;\n");
  files["0/p"] = field_file(
      "volScalarField", "p", "[0 2 -2 0 0 0 0]", "0",
      "        type            freestreamPressure;\n        freestreamValue uniform 0;\n",
      "        type            zeroGradient;\n");
  const std::string nut = number_text(turbulence.at("nut"));
  files["0/nut"] = field_file(
      "volScalarField", "nut", "[0 2 -1 0 0 0 0]", nut,
      "        type            calculated;\n        value           uniform " + nut + ";\n",
      "        type            nutUSpaldingWallFunction;\n        value           uniform 0;\n");
  if (flow.model == TurbulenceModel::kSpalartAllmaras) {
    const std::string nu_tilda = number_text(turbulence.at("nuTilda"));
    files["0/nuTilda"] = field_file("volScalarField", "nuTilda", "[0 2 -1 0 0 0 0]", nu_tilda,
                                    freestream_bc(nu_tilda),
                                    "        type            fixedValue;\n"
                                    "        value           uniform 0;\n");
  } else {
    const std::string k = number_text(turbulence.at("k"));
    const std::string omega = number_text(turbulence.at("omega"));
    files["0/k"] = field_file("volScalarField", "k", "[0 2 -2 0 0 0 0]", k, freestream_bc(k),
                              "        type            fixedValue;\n"
                              "        value           uniform 1e-12;\n");
    files["0/omega"] = field_file("volScalarField", "omega", "[0 0 -1 0 0 0 0]", omega,
                                  freestream_bc(omega),
                                  "        type            omegaWallFunction;\n"
                                  "        value           uniform " + omega + ";\n");
  }
  files["constant/transportProperties"] =
      foam_header("dictionary", "transportProperties", "constant") +
      "transportModel  Newtonian;\n\nnu              " + number_text(flow.nu()) + ";\n";
  files["constant/turbulenceProperties"] =
      foam_header("dictionary", "turbulenceProperties", "constant") +
      "simulationType  RAS;\n\nRAS\n{\n    RASModel        " + model_name(flow.model) +
      ";\n    turbulence      on;\n    printCoeffs     off;\n}\n";
  files["system/controlDict"] = control_dict(flow);
  files["system/fvSolution"] = fv_solution(flow);
  return files;
}

}  // namespace airfoil
