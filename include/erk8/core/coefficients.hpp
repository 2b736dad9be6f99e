// The coefficient set of the explicit Runge-Kutta method: the embedded 8(5,3) pair with twelve
// stages and its continuous extension of order 7 (three further stages, 14 to 16).
//
// The constants satisfy the order conditions: order 8 for the weights b, order 5 for the weights
// b - e of the fifth-order estimator, order 3 for the third-order weights t, and order 7 of the
// dense output for every position in the step. Each is written with 30 significant digits of its
// exact value; the compiler rounds it to the nearest double. tools/coefficients derives them and
// checks this file.
#pragma once

namespace erk8::coef {

// Nodes c_i (c1 = 0; c13 = 1 is the next step's first stage).
inline constexpr double C2 = 0.0526001519587677318785587544488;
// The early nodes are tied together: c3 = 3/2 c2 and c4 = 3/2 c3, so none of them can be changed
// alone.
inline constexpr double C3 = 0.0789002279381515978178381316732;
inline constexpr double C4 = 0.11835034190722739672675719751;
// c4 + c5 = 0.4: 0.118350 + 0.281650.
inline constexpr double C5 = 0.28164965809277260327324280249;
inline constexpr double C6 = 0.333333333333333333333333333333;
// The nodes do not ascend: stage 7 sits at 1/4, behind stage 6 at 1/3. Stages must be evaluated by
// index, not by position in the step, because each row of couplings refers to earlier indices.
inline constexpr double C7 = 0.25;
inline constexpr double C8 = 0.307692307692307692307692307692;
// The fraction 127/195.
inline constexpr double C9 = 0.651282051282051282051282051282;
inline constexpr double C10 = 0.6;
inline constexpr double C11 = 0.857142857142857142857142857143;
// Stage 12 lies at the end of the step, as stage 13 does, but is evaluated at a different y: its
// row of couplings is not the row of weights b.
inline constexpr double C12 = 1.0;
// The three extra nodes lie inside the step, at 1/10, 1/5 and 7/9 of its length.
inline constexpr double C14 = 0.1;
inline constexpr double C15 = 0.2;
inline constexpr double C16 = 0.777777777777777777777777777778;

// Couplings a_ij of the twelve stages, by stage.
inline constexpr double A2_1 = 0.0526001519587677318785587544488;
// Each row of couplings sums to its node, which is a quick check after an edit. Here 0.019725 +
// 0.059175 = 0.078900 = c3, split as one quarter and three quarters.
inline constexpr double A3_1 = 0.0197250569845378994544595329183;
inline constexpr double A3_2 = 0.0591751709536136983633785987549;
// There is no a4_2: a coupling without a constant is zero. Stage 2 enters row 3 only, and no later
// row, weight or dense-output coefficient refers to it.
inline constexpr double A4_1 = 0.0295875854768068491816892993775;
inline constexpr double A4_3 = 0.0887627564304205475450678981324;
// Row 5 is the last to use stage 3. Its terms largely cancel: 0.241365 - 0.884549 + 0.924834 =
// 0.281650 = c5.
inline constexpr double A5_1 = 0.241365134159266685502369798665;
inline constexpr double A5_3 = -0.884549479328286085344864962717;
inline constexpr double A5_4 = 0.924834003261792003115737966543;
// From row 6 on, the couplings use stage 1 and stages from 4 upwards.
inline constexpr double A6_1 = 0.037037037037037037037037037037;
inline constexpr double A6_4 = 0.170828608729473871279604482173;
inline constexpr double A6_5 = 0.125467687566822425016691814123;
// a7_1 = 19/512 and a7_6 = -9/512 are dyadic fractions, so a double holds them exactly. The other
// two couplings bring the row to c7 = 0.25.
inline constexpr double A7_1 = 0.037109375;
inline constexpr double A7_4 = 0.170252211019544039314978060272;
inline constexpr double A7_5 = 0.0602165389804559606850219397283;
inline constexpr double A7_6 = -0.017578125;
inline constexpr double A8_1 = 0.0370920001185047927108779319836;
inline constexpr double A8_4 = 0.170383925712239993810214054704;
inline constexpr double A8_5 = 0.107262030446373284651809199168;
inline constexpr double A8_6 = -0.0153194377486244017527936158236;
inline constexpr double A8_7 = 0.00827378916381402288758473766002;
// Large terms of opposite sign begin here: a9_6 + a9_7 + a9_8 = 27.592 + 20.154 - 43.490 = 4.256,
// and the other three bring the row down to c9 = 0.651. An error in a late digit of a large
// coupling therefore weighs more in the small sum.
inline constexpr double A9_1 = 0.624110958716075717114429577812;
inline constexpr double A9_4 = -3.36089262944694129406857109825;
inline constexpr double A9_5 = -0.868219346841726006818189891453;
inline constexpr double A9_6 = 27.5920996994467083049415600797;
inline constexpr double A9_7 = 20.1540675504778934086186788979;
inline constexpr double A9_8 = -43.4898841810699588477366255144;
inline constexpr double A10_1 = 0.477662536438264365890433908527;
inline constexpr double A10_4 = -2.48811461997166764192642586468;
inline constexpr double A10_5 = -0.590290826836842996371446475743;
inline constexpr double A10_6 = 21.2300514481811942347288949897;
inline constexpr double A10_7 = 15.2792336328824235832596922937;
inline constexpr double A10_8 = -33.2882109689848629194453265587;
inline constexpr double A10_9 = -0.0203312017085086261358222928593;
inline constexpr double A11_1 = -0.93714243008598732571704021658;
inline constexpr double A11_4 = 5.18637242884406370830023853209;
inline constexpr double A11_5 = 1.09143734899672957818500254654;
inline constexpr double A11_6 = -8.14978701074692612513997267357;
inline constexpr double A11_7 = -18.5200656599969598641566180701;
inline constexpr double A11_8 = 22.7394870993505042818970056734;
inline constexpr double A11_9 = 2.49360555267965238987089396762;
inline constexpr double A11_10 = -3.0467644718982195003823669022;
// Row 12 is the last place where stages 4 and 5 appear: the weights, the error weights and the
// dense output use stage 1 and stages from 6 upwards.
inline constexpr double A12_1 = 2.27331014751653820792359768449;
inline constexpr double A12_4 = -10.5344954667372501984066689879;
inline constexpr double A12_5 = -2.00087205822486249909675718444;
inline constexpr double A12_6 = -17.9589318631187989172765950534;
inline constexpr double A12_7 = 27.9488845294199600508499808837;
inline constexpr double A12_8 = -2.85899827713502369474065508674;
inline constexpr double A12_9 = -8.87285693353062954433549289258;
inline constexpr double A12_10 = 12.3605671757943030647266201528;
inline constexpr double A12_11 = 0.643392746015763530355970484046;

// Weights b_j of the eighth-order solution (b2 = b3 = b4 = b5 = 0).
inline constexpr double B1 = 0.0542937341165687622380535766363;
// The eight weights sum to 1, so a constant derivative is integrated exactly. Some are negative
// and several exceed 1 in size, so the solution is no average of the stages.
inline constexpr double B6 = 4.45031289275240888144113950566;
inline constexpr double B7 = 1.89151789931450038304281599044;
inline constexpr double B8 = -5.8012039600105847814672114227;
inline constexpr double B9 = 0.31116436695781989440891606237;
inline constexpr double B10 = -0.152160949662516078556178806805;
inline constexpr double B11 = 0.201365400804030348374776537501;
inline constexpr double B12 = 0.0447106157277725905176885569042;

// Third-order weights t_j: quadrature on the nodes 0, c9 and 1.
inline constexpr double T1 = 0.244094488188976377952755905512;
// The three weights sum to 1 and integrate x exactly: 0.733847 * 0.651282 + 0.022059 * 1 = 0.5.
// They are bound to c9, so a change of that node would invalidate them.
inline constexpr double T9 = 0.733846688281611857341361741547;
inline constexpr double T12 = 0.0220588235294117647058823529412;

// Fifth-order error weights e_j: b less a fifth-order set of weights.
inline constexpr double E1 = 0.0131200449941948807325010299638;
// Being a difference of two sets that each sum to 1, the error weights sum to 0: a constant
// derivative gives no error estimate, up to rounding.
inline constexpr double E6 = -1.22515644637620444072056975283;
inline constexpr double E7 = -0.495758949657250191521407995218;
inline constexpr double E8 = 1.66437718245498653696153041531;
inline constexpr double E9 = -0.350328848749973681688648728997;
inline constexpr double E10 = 0.33417911871301747902973188409;
inline constexpr double E11 = 0.0819232064851157124657074261273;
// Exactly -b12 / 2, so the fifth-order weight b12 - e12 is 3/2 b12 = 0.067066.
inline constexpr double E12 = -0.0223553078638862952588442784521;

// Couplings of the dense-output stages 14 to 16 (stage 13 is f at the new solution).
inline constexpr double A14_1 = 0.0561675022830479523392909219681;
// Row 14 draws on stages 7 to 13, so f at the new solution must be known before it is evaluated.
inline constexpr double A14_7 = 0.253500210216624811088794765332;
inline constexpr double A14_8 = -0.246239037470802489917441475441;
inline constexpr double A14_9 = -0.124191423263816360469010140626;
inline constexpr double A14_10 = 0.15329179827876569731206322685;
inline constexpr double A14_11 = 0.00820105229563468988491666602057;
inline constexpr double A14_12 = 0.00756789766054569976138603589584;
// A short decimal: the other seven couplings of the row sum to 0.108298, which leaves c14 = 0.1.
inline constexpr double A14_13 = -0.008298;
inline constexpr double A15_1 = 0.0318346481635021405060768473261;
inline constexpr double A15_6 = 0.0283009096723667755288322961402;
inline constexpr double A15_7 = 0.0535419883074385676223797384372;
inline constexpr double A15_8 = -0.0549237485713909884646569340306;
inline constexpr double A15_11 = -0.000108347328697249322858509316994;
inline constexpr double A15_12 = 0.000382571090835658412954920192323;
inline constexpr double A15_13 = -0.000340465008687404560802977114492;
// Stage 14 carries most of this row, 0.141312 of c15 = 0.2, so it has to be evaluated before stage
// 15.
inline constexpr double A15_14 = 0.141312443674632500278074618366;
inline constexpr double A16_1 = -0.428896301583791923408573538692;
inline constexpr double A16_6 = -4.69762141536116384314449447206;
inline constexpr double A16_7 = 7.68342119606259904184240953878;
inline constexpr double A16_8 = 4.06898981839711007970213554331;
inline constexpr double A16_9 = 0.356727187455281109270669543021;
inline constexpr double A16_13 = -0.00139902416515901462129418009734;
inline constexpr double A16_14 = 2.9475147891527723389556272149;
// Stage 16 needs both 14 and 15, which fixes the order 14, 15, 16. The row still sums to c16 = 7/9
// although this term alone is about -9.15.
inline constexpr double A16_15 = -9.15095847217987001081870187138;

// Dense-output coefficients q_4,j of block 4.
inline constexpr double Q4_1 = -8.4289382761090128651353491157;
// The coefficients of each block, 4 to 7, sum to 0, so a constant derivative adds nothing to these
// blocks beyond rounding. Stages 2 to 5 have no coefficient in them.
inline constexpr double Q4_6 = 0.566714953519377769625317835945;
inline constexpr double Q4_7 = -3.06894994594989169127973047258;
inline constexpr double Q4_8 = 2.38466765651206982877281496954;
inline constexpr double Q4_9 = 2.1170345824450282767155149947;
inline constexpr double Q4_10 = -0.871391583777972992067899075058;
inline constexpr double Q4_11 = 2.24043743026078827585417716382;
inline constexpr double Q4_12 = 0.631578778769468818155702493066;
inline constexpr double Q4_13 = -0.0889903364513333108206981168181;
inline constexpr double Q4_14 = 18.1485055208547272566564049647;
inline constexpr double Q4_15 = -9.19463239247835540004519844455;
// Check of block 4: the three extra stages give 18.148506 - 9.194632 - 4.436036 = 4.517837, and
// the nine coefficients before them sum to -4.517837.
inline constexpr double Q4_16 = -4.43603638759489396643105719702;

// Dense-output coefficients q_5,j of block 5.
inline constexpr double Q5_1 = 10.4275086425791346034131510078;
// The largest terms of block 5 nearly cancel: 242.283 + 165.200 - 374.547 = 32.937. The stages
// must therefore be accurate, since differences between them are amplified.
inline constexpr double Q5_6 = 242.283491775258182884301753194;
inline constexpr double Q5_7 = 165.200451717270281985053948869;
inline constexpr double Q5_8 = -374.546754722690202795183121519;
inline constexpr double Q5_9 = -22.1136668531253060362709385773;
inline constexpr double Q5_10 = 7.7334326684722638389603898808;
inline constexpr double Q5_11 = -30.6740847310893981820612136277;
inline constexpr double Q5_12 = -9.3321305264302278729567221704;
inline constexpr double Q5_13 = 15.6972381217708438861310910749;
inline constexpr double Q5_14 = -31.1394032195651776772828504096;
inline constexpr double Q5_15 = -9.35292435884447838657138626747;
// Check of block 5: stages 14 to 16 give -31.139403 - 9.352924 + 35.816841 = -4.675486, against
// 4.675486 from the others.
inline constexpr double Q5_16 = 35.8168414863940837524658985437;

// Dense-output coefficients q_6,j of block 6.
inline constexpr double Q6_1 = 19.9850532420024338209876536176;
inline constexpr double Q6_6 = -387.03730874935176555105901742;
inline constexpr double Q6_7 = -189.17813819516756882830838328;
inline constexpr double Q6_8 = 527.808159205423649005610166858;
inline constexpr double Q6_9 = -11.5739025399596301261418711342;
inline constexpr double Q6_10 = 6.88123269469630001696669226602;
inline constexpr double Q6_11 = -1.00060509669108384031838609709;
inline constexpr double Q6_12 = 0.777713779805344320928692657325;
inline constexpr double Q6_13 = -2.77820575235350840659320043374;
inline constexpr double Q6_14 = -60.1966952312641207582673808462;
inline constexpr double Q6_15 = 84.3204055066771610181599037845;
// Check of block 6: stages 14 to 16 give -60.196695 + 84.320406 + 11.992291 = 36.116001, against
// -36.116001 from the others.
inline constexpr double Q6_16 = 11.9922911361827893280351300284;

// Dense-output coefficients q_7,j of block 7.
inline constexpr double Q7_1 = -25.6939334627037490033125861293;
inline constexpr double Q7_6 = -154.189748690236433740539936271;
inline constexpr double Q7_7 = -231.529379176045495675360391089;
inline constexpr double Q7_8 = 357.6391179106141237828534991;
inline constexpr double Q7_9 = 93.4053241836243100039076917036;
inline constexpr double Q7_10 = -37.4583231364516331568751393513;
inline constexpr double Q7_11 = 104.099649508962300451472461844;
inline constexpr double Q7_12 = 29.8402934266605031233443635787;
inline constexpr double Q7_13 = -43.5334565900111437544321750583;
inline constexpr double Q7_14 = 96.3245539591882829483949506005;
inline constexpr double Q7_15 = -39.1772616756154391652314861716;
// Check of block 7: stages 14 to 16 give 96.324554 - 39.177262 - 149.726836 = -92.579544, against
// 92.579544 from the others.
inline constexpr double Q7_16 = -149.726836257985625814221252755;

}  // namespace erk8::coef
