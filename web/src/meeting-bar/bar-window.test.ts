// The bar's place in the top-right corner of the monitor's work area, in
// physical pixels, and the logical position its window opens at.
import { describe, expect, it } from 'vitest';
import type { Monitor } from '../native';
import { barPlacement, barWindowConfig } from './bar-window';

const monitor = (scaleFactor: number, x: number, y: number, width: number, height: number): Monitor => ({
  name: 'DP-1',
  position: { x, y: 0 },
  size: { width, height: height + y },
  workArea: { position: { x, y }, size: { width, height } },
  scaleFactor,
});

describe('the bar placement', () => {
  // Bar 360 and edge 16 logical pixels, scaled and rounded, from the work area's right and top.
  it.each([
    ['scale 1, the work area at the origin', monitor(1, 0, 0, 1920, 1040), { x: 1544, y: 16, scale: 1 }, { x: 1544, y: 16 }],
    ['scale 2, a second monitor under a top panel', monitor(2, 1920, 54, 3840, 2106), { x: 5008, y: 86, scale: 2 }, { x: 2504, y: 43 }],
    ['scale 1.25, a work area left of a side dock', monitor(1.25, 80, 0, 2480, 1600), { x: 2090, y: 20, scale: 1.25 }, { x: 1672, y: 16 }],
    ['scale 1.1, the edge of 17.6 pixels rounded to 18', monitor(1.1, 0, 40, 2112, 1148), { x: 1698, y: 58, scale: 1.1 }, { x: 1698 / 1.1, y: 58 / 1.1 }],
    ['no scale reported: scale 1', monitor(0, 100, 30, 1280, 770), { x: 1004, y: 46, scale: 1 }, { x: 1004, y: 46 }],
  ] as const)('%s', (_n, m, physical, logical) => {
    expect(barPlacement(m)).toEqual(physical);
    const config = barWindowConfig(m);
    expect(config.position_x).toBeCloseTo(logical.x, 9);
    expect(config.position_y).toBeCloseTo(logical.y, 9);
  });

  it('without a monitor the window opens wherever the shell puts it', () => {
    expect(barPlacement(null)).toBeUndefined();
    expect(barWindowConfig(undefined)).not.toHaveProperty('position_x');
    expect(barWindowConfig(undefined)).not.toHaveProperty('position_y');
  });
});
