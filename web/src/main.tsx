import { startWindow } from './app/start-window';
import './app/app.css';

startWindow(document.getElementById('root')!);
